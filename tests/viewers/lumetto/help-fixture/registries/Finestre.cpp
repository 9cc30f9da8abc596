// Two windows of a made-up program: the first with a quick-help button, the second without.
TFormUno::TFormUno() {
    setObjectName("FormUno");
    Placement->setObjectName("FormPlacement");
}

void TFormUno::BtnFastHintClick() {}

TFormDue::TFormDue() {
    setObjectName("FormDue");
}

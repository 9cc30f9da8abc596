// Size and position of a form kept in the user settings store, as the forms that remember
// their placement do.
#pragma once

class QWidget;
class TFormPlacement;

void PlaceWithUserSettings(TFormPlacement& placement, QWidget& form);

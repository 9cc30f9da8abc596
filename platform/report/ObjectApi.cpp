/*
 * Gives by-name reading and writing of single properties of a template's objects. Each method
 * looks the object up afresh through Find or Memo and touches the live object, so no state is kept
 * between calls beyond the template reference. Text, alignment and font need a text object (text
 * also a rich text object), pictures need a picture object, and the rest works on objects of
 * whatever class.
 */
#include "platform/report/ObjectApi.h"

#include <QByteArray>

// The cast gives null both for a missing object and for one of another class, so callers need a
// single null test.
TfrMemoView* TfrObjectAccess::Memo(const std::string& name) const {
    return dynamic_cast<TfrMemoView*>(Find(name));
}

std::string TfrObjectAccess::ClassName(const std::string& name) const {
    TfrView* v = Find(name);
    return v ? v->ClassName() : "";
}

std::string TfrObjectAccess::ReadMemo(const std::string& name) const {
    // A text object hands out its joined lines, while a rich text object hands out its stored
    // markup unchanged; other classes read as empty.
    if (TfrMemoView* m = Memo(name)) return m->Text();
    if (auto* r = dynamic_cast<TfrRichView*>(Find(name))) return r->richText;
    return {};
}

void TfrObjectAccess::ChangeMemo(const std::string& name, const std::string& text) {
    if (TfrMemoView* m = Memo(name))
        m->SetText(text);
    else if (auto* r = dynamic_cast<TfrRichView*>(Find(name)))
        r->richText = text;
}

int TfrObjectAccess::ReadX(const std::string& name) const {
    TfrView* v = Find(name);
    // The cast cuts towards zero, so 12.9 reads as 12 and writing that back loses the fraction.
    return v ? static_cast<int>(v->x) : -1;
}
int TfrObjectAccess::ReadY(const std::string& name) const {
    TfrView* v = Find(name);
    return v ? static_cast<int>(v->y) : -1;
}
int TfrObjectAccess::ReadW(const std::string& name) const {
    TfrView* v = Find(name);
    return v ? static_cast<int>(v->width) : -1;
}
int TfrObjectAccess::ReadH(const std::string& name) const {
    TfrView* v = Find(name);
    return v ? static_cast<int>(v->height) : -1;
}

void TfrObjectAccess::WriteX(const std::string& name, int value) {
    if (TfrView* v = Find(name)) v->x = value;
}
void TfrObjectAccess::WriteY(const std::string& name, int value) {
    if (TfrView* v = Find(name)) v->y = value;
}
void TfrObjectAccess::WriteW(const std::string& name, int value) {
    if (TfrView* v = Find(name)) v->width = value;
}
void TfrObjectAccess::WriteH(const std::string& name, int value) {
    if (TfrView* v = Find(name)) v->height = value;
}

bool TfrObjectAccess::ReadFrame(const std::string& name, TfrFrame& frame) const {
    TfrView* v = Find(name);
    if (!v) return false;
    frame = v->frame;
    return true;
}

void TfrObjectAccess::WriteFrame(const std::string& name, const TfrFrame& frame) {
    if (TfrView* v = Find(name)) v->frame = frame;
}

int TfrObjectAccess::ReadAlignment(const std::string& name) const {
    TfrMemoView* m = Memo(name);
    // Objects that exist but are not text objects also answer -1.
    return m ? m->alignment : -1;
}

void TfrObjectAccess::WriteAlignment(const std::string& name, int alignment) {
    if (TfrMemoView* m = Memo(name)) m->alignment = alignment;
}

bool TfrObjectAccess::ReadFont(const std::string& name, TfrFont& font) const {
    TfrMemoView* m = Memo(name);
    if (!m) return false;
    font = m->font;
    return true;
}

void TfrObjectAccess::WriteFont(const std::string& name, const TfrFont& font) {
    if (TfrMemoView* m = Memo(name)) m->font = font;
}

QImage TfrObjectAccess::ReadPicture(const std::string& name) const {
    QImage image;
    // fromRawData does not copy the bytes, which is fine because loadFromData decodes them before
    // returning. Data that cannot be decoded leaves the image null.
    if (auto* p = dynamic_cast<TfrPictureView*>(Find(name)); p && !p->imageData.empty())
        image.loadFromData(
            QByteArray::fromRawData(p->imageData.data(), static_cast<int>(p->imageData.size())));
    return image;
}

bool TfrObjectAccess::LoadPicture(const std::string& name, const std::string& path) {
    auto* p = dynamic_cast<TfrPictureView*>(Find(name));
    if (!p) return false;
    p->LoadFromFile(path);
    return true;
}

/*
 * Holds the shared lists in QPointers, which turn null when the application object deletes the
 * lists, so the getters then return nullptr and not a dangling pointer.
 */
#include "Support/ImmaginiSistema.h"

#include <QCoreApplication>
#include <QPointer>

#include "Support/Sistema.h"

namespace {

QPointer<TImageList> large;
QPointer<TImageList> small;

}  // namespace

void InitSystemImageLists() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    if (large.isNull()) large = SystemImageList("LARGE", app);
    if (small.isNull()) small = SystemImageList("SMALL", app);
}

TImageList* SystemImagesLarge() {
    return large.data();
}
TImageList* SystemImagesSmall() {
    return small.data();
}

#include "Support/UserPlacement.h"

#include "Support/Configurazione.h"
#include "Support/ModalForm.h"
#include "Support/Settings.h"

namespace {

// The user settings store as a placement store; looked up on every use, so a form made before
// the stores exist simply keeps no placement.
class UserSettingsPlacement : public TPlacementStore {
public:
    int ReadInteger(std::string_view section, std::string_view key, int fallback) override {
        TConfigurazione* store = GetConfigurazione();
        return store != nullptr ? store->ReadInteger(section, key, fallback) : fallback;
    }
    void WriteInteger(std::string_view section, std::string_view key, int value) override {
        if (TConfigurazione* store = GetConfigurazione()) store->WriteInteger(section, key, value);
    }
};

}  // namespace

void PlaceWithUserSettings(TFormPlacement& placement, QWidget& form) {
    static UserSettingsPlacement store;
    if (GetConfigurazione() == nullptr) return;
    SetupFormPlacement(store, placement, form);
}

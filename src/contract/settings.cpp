#include "settings.h"

namespace cabatc {

bool ReadSettings(const char* /*text*/, size_t /*size*/, Layout& layout, SettingsFaults& faults) {
    layout = BuiltInLayout();
    faults.count = 0;
    return true;
}

}  // namespace cabatc

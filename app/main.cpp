// Voxa's process entry: hands over to WinMain as the platform's start-up
// code would.
#include "app/shell.h"

namespace {
// Any distinct address identifies this program's classes.
char imageBase;
char commandLine[] = "";
}  // namespace

int main() {
    return voxa::WinMain(reinterpret_cast<HINSTANCE>(&imageBase), nullptr, commandLine,
                         SW_SHOWDEFAULT);
}

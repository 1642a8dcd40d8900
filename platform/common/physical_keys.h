// The physical keys of a PC keyboard and the game's code for each, the Windows
// virtual-key code that key has on a US keyboard. Both implementations go through this
// one table, so a binding means the same key on either platform and on every layout.
#pragma once

namespace plat {

// A key by its scan code as Windows reports it: the set-1 make code, with 0xE000 added
// for the extended keys (bit 24 of a key message). 0 for a key the game does not see.
int VirtualKeyFromScanCode(int scanCode);
// A key by its USB HID usage on the keyboard page, which is what SDL's scancodes are.
// 0 for a key the game does not see.
int VirtualKeyFromUsbUsage(int usage);

}  // namespace plat

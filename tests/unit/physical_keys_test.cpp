// Physical keys: a key known to Windows by its scan code and to SDL by its USB usage
// gives the game one code on both, the one its place has on a US keyboard.
#include <gtest/gtest.h>

#include <vector>

#include "Zandor_input.h"
#include "common/physical_keys.h"

namespace {

TEST(PhysicalKeys, TheSameKeyGivesTheSameCodeOnBothPlatforms)
{
    struct Case {
        const char* key;
        int scanCode, usbUsage, virtualKey;
    };
    const Case cases[] = {
        // Where the layouts differ: German swaps Y and Z, French swaps A and Q, moves M and
        // has its superscript two where the US grave accent is.
        {"y, forward", 0x15, 0x1C, 'Y'},
        {"z", 0x2C, 0x1D, 'Z'},
        {"a", 0x1E, 0x04, 'A'},
        {"q", 0x10, 0x14, 'Q'},
        {"m", 0x32, 0x10, 'M'},
        {"semicolon", 0x27, 0x33, 186},
        {"grave accent, the console", 0x29, 0x35, 192},
        {"1", 0x02, 0x1E, '1'},
        {"0", 0x0B, 0x27, '0'},
        // The extended bit tells the arrows and the editing keys from the keypad's.
        {"up", 0xE048, 0x52, 38},
        {"keypad 8", 0x48, 0x60, 104},
        {"delete", 0xE053, 0x4C, 46},
        {"keypad period", 0x53, 0x63, 110},
        {"enter", 0x1C, 0x28, 13},
        {"keypad enter", 0xE01C, 0x58, 13},
        {"right control", 0xE01D, 0xE4, 17},
        {"right alt", 0xE038, 0xE6, 18},
        {"right shift", 0x36, 0xE5, 16},
        {"keypad slash", 0xE035, 0x54, 111},
        {"slash", 0x35, 0x38, 191},
        // Windows reports Pause without and Num Lock with the extended bit.
        {"pause", 0x45, 0x48, 19},
        {"num lock", 0xE045, 0x53, 144},
        {"f12", 0x58, 0x45, 123},
        {"f13", 0x64, 0x68, 124},
        {"f24", 0x76, 0x73, 135},
        {"the key left of Z on European keyboards", 0x56, 0x64, 226},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::VirtualKeyFromScanCode(c.scanCode), c.virtualKey) << c.key << ", by its scan code";
        EXPECT_EQ(plat::VirtualKeyFromUsbUsage(c.usbUsage), c.virtualKey) << c.key << ", by its USB usage";
    }
}

TEST(PhysicalKeys, KeysTheGameDoesNotKnowGiveNothing)
{
    for (int scanCode : {0x00, 0x54, 0x7F, 0xE000, 0xE0FF, 0xE11D})
        EXPECT_EQ(plat::VirtualKeyFromScanCode(scanCode), 0) << std::hex << scanCode;
    for (int usage : {0x00, 0x01, 0x80, 0xE8, 0xFF})
        EXPECT_EQ(plat::VirtualKeyFromUsbUsage(usage), 0) << std::hex << usage;
}

// Every key that can be bound has its key on both platforms; the mouse's entries come first.
TEST(PhysicalKeys, EveryNamedKeyComesFromAKeyOnBothPlatforms)
{
    std::vector<bool> byScanCode(256), byUsage(256);  // virtual-key codes are bytes
    for (int scanCode = 1; scanCode <= 0xE0FF; ++scanCode) {
        const int code = plat::VirtualKeyFromScanCode(scanCode);
        ASSERT_TRUE(code >= 0 && code < 256) << std::hex << scanCode << " gives " << std::dec << code;
        byScanCode[code] = true;
    }
    for (int usage = 1; usage <= 0xFF; ++usage) {
        const int code = plat::VirtualKeyFromUsbUsage(usage);
        ASSERT_TRUE(code >= 0 && code < 256) << std::hex << usage << " gives " << std::dec << code;
        byUsage[code] = true;
    }
    InitKeyTable();
    for (int code = WheelDownEntry + 1; code < BindingCount; ++code) {
        if (BindingTable[code].name.empty())
            continue;
        EXPECT_TRUE(byScanCode[code]) << "no scan code for \"" << BindingTable[code].name << "\"";
        EXPECT_TRUE(byUsage[code]) << "no USB usage for \"" << BindingTable[code].name << "\"";
    }
}

}  // namespace

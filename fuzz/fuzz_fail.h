// How a fuzz target reports a broken rule: a finding stops the run with the rule's name.
#pragma once

[[noreturn]] void FuzzFail(const char* rule);

#pragma once
// Readers report damaged input in message boxes; in a fuzz run those would
// print on every input. Call once per input: the silent sink is installed
// the first time only.

#include "System/MessageBox_GP.h"

namespace OrvFuzz {

inline void silenceMessageBoxes()
{
    struct SilentSink : ZV::GP::IMessageBoxSink {
        std::int32_t show(const ZV::GP::MessageBoxRequest&) override { return ZV::GP::ResultOK; }
        void beep() override {}
    };
    static SilentSink sink;
    static const bool installed = [] {
        ZV::GP::setMessageBoxSink(&sink);
        return true;
    }();
    (void)installed;
}

} // namespace OrvFuzz

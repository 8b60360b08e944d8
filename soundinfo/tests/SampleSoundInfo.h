#pragma once
// A record with every field away from its cleared value, for round trips.

#include "SoundInfo/SoundInfo_SOUNDINFO.h"

inline ZV::SOUND::SoundInfo sampleSoundInfo()
{
    ZV::SOUND::SoundInfo info;
    info.majorVersion = 3;
    info.minorVersion = 7;
    info.name = u"Glass Bell \u00e9";
    info.author = u"A";
    info.vendor = u"V";
    info.comment = u"line 1\nline 2";
    info.icon = u"bell";
    info.numInputs = 0;
    info.numOutputs = 2;
    info.tempoTenths = 1205;
    info.cpuUsage = 11;
    info.memUsage = 22;
    info.loadTime = 4294967295u;
    info.deviceType = 2;  // an effect, although filed under the product's bank
    info.setBankPathItem(0, u"Orv");
    info.setBankPathItem(1, u"Factory");
    info.addAttribute(u"Bass");
    info.addAttribute(u"Bright");
    info.setAttributeUserSet(u"Mine", u"user");
    info.properties = {{u"a", u"1"}, {u"b", u"2"}};
    return info;
}

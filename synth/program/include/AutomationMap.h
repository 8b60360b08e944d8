#pragma once
// The host-automation map: 1094 slots, each standing for one parameter
// address, in an order that never changes, so that automation recorded
// against a slot number and MIDI controllers assigned to slots keep their
// meaning across runs and programs.
//
// buildAutomationTable runs once at start-up on the main thread before any
// other thread exists; afterwards the tables are read-only and both lookups
// (slot to address, address to slot) are one bounds test and one table read,
// safe from the audio and MIDI threads without locks. Before the build every
// slot is empty.

#include <cstdint>

#include "ParameterAddress.h"

constexpr int32_t kAutomationSlotCount = 1094;

// The empty address {group 12, 0, 0, 0, -1}.
extern const ParameterAddress noParameterAddress;

void buildAutomationTable();
void freeAutomationTable();
bool automationTableBuilt();

// The address of a slot; noParameterAddress for slots outside 0..1093 and
// before the table is built. The reserved slots 158..164 answer a group 11
// address.
const ParameterAddress& automationSlot(int32_t automationIndex);

// OrvMidi: the control-change chain (learn, data entry, assigned
// controllers, operator select), the assignment tables and controller
// output.

#include <algorithm>

#include "OrvMidi.h"

// --- assignment tables ------------------------------------------------------------

void OrvMidi::setControllerAssignment(int32_t controller, int32_t automationIndex) {
    if (!isController(controller)) return;
    // An index of -1 is accepted too and frees the controller; any other invalid index leaves the
    // old assignment in place.
    if (automationIndex != -1 && !isAutomationIndex(automationIndex)) return;
    // Just the forward table changes here. The reverse table and the fine-neighbour marks catch up
    // when rebuildControllerTables next runs.
    ccToAutomation[controller] = automationIndex;
}

// The result -1 stands for an unassigned controller as well as for one out of range.
int32_t OrvMidi::getControllerAssignment(int32_t controller) const {
    return isController(controller) ? ccToAutomation[controller].load() : -1;
}

// Answers from the reverse table, so the result is as of the last rebuild. When several
// controllers drive one parameter, it is the lowest-numbered one that is not a fine neighbour.
int32_t OrvMidi::getParameterController(int32_t automationIndex) {
    return isAutomationIndex(automationIndex) ? automationToCc[automationIndex].load() : -1;
}

// A mark of 0 is an ordinary or base controller; 1 and 2 are the first and second fine controllers
// of the ratio base one or two numbers below.
int32_t OrvMidi::getNeighbourMark(int32_t controller) const {
    return isController(controller) ? ccNeighbour[controller].load() : 0;
}

// The operator is not tested, so the ratio of any operator qualifies. curveOf picks its Ratio
// curve by the same group and index, and the two must agree.
bool OrvMidi::isRatio(int32_t a) const {
    if (!isAutomationIndex(a)) return false;
    const ParameterAddress& p = automationSlot(a);
    return p.group == kGroupOperatorCorner && p.index == 36;
}

// There is no range check: c must already be a valid controller number. The reverse table is left
// stale until the next rebuild.
void OrvMidi::unassign(int32_t c) {
    ccToAutomation[c] = -1;
    ccNeighbour[c] = 0;
}

// Derives the reverse table and the fine neighbours from the base assignments. Neighbours of the
// previous run are dropped first; otherwise they would outlive a moved base or a switched-off fine
// tuning.
void OrvMidi::rebuildControllerTables() {
    for (int32_t c = 0; c < kControllerCount; ++c)
        if (ccNeighbour[c] > 0) unassign(c);
    for (auto& a : automationToCc) a = -1;
    for (int32_t c = 0; c < kControllerCount; ++c) {
        const int32_t a = ccToAutomation[c];
        // A neighbour marked earlier in this same loop is skipped, so it neither enters the
        // reverse table nor claims neighbours of its own.
        if (a < 0 || ccNeighbour[c] != 0) continue;
        if (!isAutomationIndex(a)) {  // never stored by the setters; kept out all the same
            ccToAutomation[c] = -1;
            continue;
        }
        // The first controller found wins: with 20 and 30 on one parameter, the reverse table
        // holds 20.
        if (automationToCc[a] < 0) automationToCc[a] = c;
        // A ratio base takes over the next two controllers and overwrites what they were assigned
        // to. A base on 20 claims 21 and 22; on 126 there is room for one neighbour, on 127 for
        // none.
        if (ratioFineTuning && isRatio(a)) {
            if (c < 127) {
                ccNeighbour[c + 1] = 1;
                ccToAutomation[c + 1] = a;
            }
            if (c < 126) {
                ccNeighbour[c + 2] = 2;
                ccToAutomation[c + 2] = a;
            }
        }
    }
}

// --- selection and learn ------------------------------------------------------------

void OrvMidi::setSelectedParameter(const ParameterAddress& address) {
    const int32_t fields[5] = {address.group, address.index, address.op, address.sub, address.sub2};
    // The sequence is odd while the five fields are being written and even once they belong
    // together, which is how getSelectedParameter detects a torn read. This works for one writer
    // at a time, since two overlapping increments would make it even midway.
    selectedSequence.fetch_add(1, std::memory_order_acq_rel);
    for (int k = 0; k < 5; ++k) selectedFields[k] = fields[k];
    selectedSequence.fetch_add(1, std::memory_order_acq_rel);
    // With data entry on, the newly selected parameter's value goes out on the data entry
    // controller, so the hardware starts from it.
    if (address.group == kGroupNone || !dataEntry) return;
    const int32_t a = address.toAutomationIndex();
    // Parameters without an automation index cannot be reached by data entry, so there is nothing
    // to send.
    if (a < 0) return;
    const int32_t c = dataEntryCc;
    sendController(c, valueToController(c, currentValue(a), a), 1);
}

// Copies the fields between two reads of the sequence and retries until both are equal and even.
// The caller spins while a write is in progress.
ParameterAddress OrvMidi::getSelectedParameter() const {
    for (;;) {
        const uint32_t before = selectedSequence.load(std::memory_order_acquire);
        ParameterAddress p;
        p.group = selectedFields[0];
        p.index = selectedFields[1];
        p.op = selectedFields[2];
        p.sub = selectedFields[3];
        p.sub2 = selectedFields[4];
        // Keeps the field reads ahead of the second sequence read; without it a mixed address
        // could pass the check.
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1u) == 0 && selectedSequence.load(std::memory_order_relaxed) == before) return p;
    }
}

void OrvMidi::setLearnMode(bool on) { learnMode = on; }

void OrvMidi::switchLearnOff() {
    learnMode = false;
    // The editor lowers its indicator at its next refresh.
    learnIndicatorChanged.store(true, std::memory_order_release);
}

// Without an edit buffer, or for an invalid index, the value is 0.
float OrvMidi::currentValue(int32_t a) {
    IOrvMidiEditBuffer* eb = editBuffer();
    return eb && isAutomationIndex(a) ? eb->getParameterByAutomationIndex(a) : 0.0f;
}

// Prefers the automation index and falls back to the address for parameters that have none.
float OrvMidi::currentValueAt(const ParameterAddress& address) {
    const int32_t a = address.toAutomationIndex();
    if (a >= 0) return currentValue(a);
    IOrvMidiEditBuffer* eb = editBuffer();
    return eb ? eb->getParameterByAddress(address) : 0.0f;
}

// Learn step of a control change; true when the message ends here.
bool OrvMidi::learnController(int32_t c) {
    if (IOrvMidiEditBuffer* eb = editBuffer()) eb->raiseControllerListFlag();
    const ParameterAddress selected = getSelectedParameter();
    // While learning, a controller that finds nothing to learn is swallowed and changes no
    // parameter.
    if (selected.group == kGroupNone) return true;
    // Here the controller becomes the source of performance controller 4 or 5, which
    // fixedController serves, and the assignment table stays as it is.
    if (selected.group == kGroupController) {
        if (selected.index == 4 || selected.index == 5) {
            (selected.index == 4 ? controller1Cc : controller2Cc) = c;
            if (learnOffAfterAssign) switchLearnOff();
        }
        return true;
    }
    ParameterInfo info;
    if (!selected.getInfo(info)) return true;
    // This is -1 for a parameter that cannot be automated; learning it then clears the
    // controller's own assignment.
    const int32_t a = selected.toAutomationIndex();
    // Must be read before the tables are touched. False means the controller already drove this
    // parameter, and controlChange then goes on to apply the message as usual.
    const bool changed = ccToAutomation[c] != a;

    // The parameter leaves its previous controller, with its fine neighbours.
    if (a >= 0) {
        // A base lies below its fine neighbours, so the first match is the base and the search can
        // stop there.
        for (int32_t j = 0; j < kControllerCount; ++j) {
            if (ccToAutomation[j] != a) continue;
            unassign(j);
            if (j < 127 && ccNeighbour[j + 1] == 1) {
                unassign(j + 1);
                if (j < 126 && ccNeighbour[j + 2] == 2) unassign(j + 2);
            }
            break;
        }
    }
    // Learning onto a fine neighbour takes the controller from its base.
    const int32_t mark = ccNeighbour[c];
    if (mark > 0) {
        // For mark 1 the base is c - 1; for mark 2 it is c - 2, with the first neighbour between.
        // A second neighbour left above c goes in the rebuild.
        unassign(c - 1);
        if (mark == 2) unassign(c - 2);
    }
    ccToAutomation[c] = a;
    ccNeighbour[c] = 0;
    rebuildControllerTables();
    // Follows the rebuild because the conversion of a ratio depends on the new marks. The
    // controller is sent the value of its new parameter.
    if (changed && a >= 0) sendController(c, valueToController(c, currentValue(a), a), 1);
    if (learnOffAfterAssign) switchLearnOff();
    return changed;
}

// --- the control-change chain -----------------------------------------------------------

void OrvMidi::controlChange(int32_t c, int32_t v, int32_t source) {
    if (learnMode && learnController(c)) return;

    // Data entry does not end the chain: the same message may also drive an assigned parameter,
    // select an operator and reach the fixed functions.
    if (dataEntry && c == dataEntryCc) {
        const int32_t a = getSelectedParameter().toAutomationIndex();
        if (a >= 0) applyController(c, v, a, source);
    }
    const int32_t assigned = ccToAutomation[c];
    if (assigned >= 0) {
        const int32_t target = operatorSelect ? operatorRelativeTarget(assigned) : assigned;
        if (target >= 0) applyController(c, v, target, source);
    }
    if (operatorSelect && c == operatorSelectCc) {
        int32_t op = selectedOperator;
        if (incrementalMode)
            op = v > 64 ? (op + 1) % 8 : (op + 7) % 8;
        else
            op = v / 16;
        selectedOperator = op;
        if (editorOpen && !editorPagesHidden)
            requestedPage.store(kFirstOperatorPage + op, std::memory_order_release);
    }
    fixedController(c, v);
}

void OrvMidi::applyController(int32_t c, int32_t v, int32_t a, int32_t source) {
    IOrvMidiEditBuffer* eb = editBuffer();
    if (!eb || !isAutomationIndex(a)) return;
    // In absolute mode a value that the parameter already shows is ignored, so 7-bit rounding does
    // not replace a finer setting. On a linear range from 0 to 1, 0.5 shows as 64; receiving 64
    // keeps 0.5 instead of storing 0.504. In relative mode v is a step, so this comparison does
    // not apply.
    if (!incrementalMode && v == valueToController(c, currentValue(a), a)) return;
    eb->setParameterByAutomationIndex(a, controllerToValue(c, static_cast<float>(v), a), source, true);
}

// The operator the editor shows, or the selected one while no editor shows
// its pages; `known` is false while the editor shows another page.
int32_t OrvMidi::currentOperator(bool& known) {
    known = true;
    if (!editorOpen || editorPagesHidden) return selectedOperator;
    const int32_t page = editorPage;
    if (page >= kFirstOperatorPage && page < kFirstOperatorPage + 8) {
        // Keeps the selection in step with the page, so it still holds once the editor closes.
        selectedOperator = page - kFirstOperatorPage;
        return page - kFirstOperatorPage;
    }
    known = false;
    return 0;
}

// Redirects an assignment made for operator 0 to the current operator; assignments to other
// operators keep theirs, apart from the matrix cases below. With operator 3 current, a parameter
// of operator 0 becomes that of operator 3.
int32_t OrvMidi::operatorRelativeTarget(int32_t a) {
    ParameterAddress p = automationSlot(a);
    bool known = false;
    const int32_t op = currentOperator(known);
    if (!known) return a;
    // The matrix test below needs the operator as assigned, before the next line replaces it.
    const int32_t decodedOp = p.op;
    if (p.op == 0 && p.group >= kGroupOperator && p.group <= kGroupFMMatrix) p.op = op;
    if (p.group == kGroupFMMatrix && ((p.index == 0 && decodedOp != 0) || p.op == kMatrixPan)) p.index = op;
    return p.toAutomationIndex();
}

// --- output ---------------------------------------------------------------------------

bool OrvMidi::outputAllowed() const {
    // A true result also guarantees that owner and its audio host exist, which sendMessage relies
    // on without checking.
    if (!sendControllers) return false;
    return owner && !owner->midiOutputSuppressed() && owner->getAudioHost();
}

void OrvMidi::sendMessage(int32_t controller, int32_t value) {
    IOrvMidiHost* host = owner->getAudioHost();
    // A data byte of 0x80 or more would read as a status byte at the
    // receiving end: values are limited to the 7-bit range.
    const int32_t data = std::clamp(value, 0, 127);
    // sendChannel counts from 1: channel 1 gives status 0xB0 and channel 16 gives 0xBF.
    const uint8_t status = static_cast<uint8_t>(0xB0 + (sendChannel - 1));
    host->sendMidiEvent(ZV::AB::MidiEvent::shortMessage(0, status, static_cast<uint8_t>(controller),
                                                        static_cast<uint8_t>(data), -1));
}

void OrvMidi::sendController(int32_t c, int32_t value, int32_t withNeighbours) {
    if (!isController(c) || !outputAllowed()) return;
    sendMessage(c, value);
    // A fine neighbour carries a nonzero mark and stops here, so sending one does not spread
    // further.
    if (!withNeighbours || !ratioFineTuning || ccNeighbour[c] != 0 || c >= 127) return;
    const int32_t a = ccToAutomation[c];
    if (!isRatio(a)) return;
    // The neighbour must still belong to the same ratio. It converts the value by its own mark and
    // so sends its own fine digit.
    if (ccToAutomation[c + 1] == a) sendMessage(c + 1, valueToController(c + 1, currentValue(a), a));
    if (c < 126 && ccToAutomation[c + 2] == a) sendMessage(c + 2, valueToController(c + 2, currentValue(a), a));
}

void OrvMidi::dumpControllers(int32_t operatorRelativeOnly) {
    if (operatorRelativeOnly && !operatorSelect) return;
    if (!outputAllowed()) return;
    IOrvMidiEditBuffer* eb = editBuffer();
    const bool open = editorOpen;
    const int32_t page = editorPage;
    const bool onOperatorPage = open && page >= kFirstOperatorPage && page < kFirstOperatorPage + 8;
    const int32_t pageOp = page - kFirstOperatorPage;

    for (int32_t c = 0; c < kControllerCount; ++c) {
        const int32_t a = ccToAutomation[c];
        if (!isAutomationIndex(a)) continue;
        const ParameterAddress& p = automationSlot(a);
        // These are the assignments whose meaning follows the operator page. With
        // operatorRelativeOnly set, a page change resends just these and the operator selector.
        const bool relative = operatorSelect && p.op == 0 &&
                              ((p.group >= kGroupOperator && p.group <= kGroupKeyScaling) || p.group == kGroupFMMatrix);
        const bool rowA = operatorSelect && p.group == kGroupFMMatrix && p.index == 0;
        // With the editor closed there is no page to take the operator from, so these controllers
        // are left out.
        if ((relative || rowA) && !open) continue;
        if ((relative || rowA) && onOperatorPage) {
            // Works on a copy of the address, moved to the operator on the page: for page operator
            // 2, operator 0 becomes 2, or matrix index 0 becomes 2.
            ParameterAddress q = p;
            if (relative)
                q.op = pageOp;
            else
                q.index = pageOp;
            const int32_t qa = q.toAutomationIndex();
            if (qa < 0 || !eb) continue;
            sendMessage(c, valueToController(c, eb->getParameterByAddress(q), qa));
            continue;
        }
        if (operatorRelativeOnly) continue;
        sendMessage(c, valueToController(c, currentValue(a), a));
    }
    // Sends the middle of the operator's band of sixteen: operator 3 gives 56, which controlChange
    // would read back as 3.
    if (operatorSelect && operatorSelectCc != 0 && !incrementalMode && onOperatorPage)
        sendMessage(operatorSelectCc, 16 * pageOp + 8);
}

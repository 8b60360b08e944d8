#pragma once
// Controller assignments of a preset: named pages, each a list of
// assignments that bind an index on the host's side to one on the sound's
// side, with a display name and a value range.
//
// Stream forms (also written by the instrument on its own into memory):
//   assignment  u32 1, name, f32 min, f32 max, u32 client index, u32 host index
//   page        u32 1, u32 n, name, n assignments
//   page list   u32 1, u32 m, m pages
// The ControllerAssignments item (class 121, the key-2 child of a Preset)
// stores u32 1 and the page list after its Item frame, and publishes every
// assignment under "ctrl-<page>-<assignment><field>" keys.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Sound/Item_SOUND.h"
#include "Sound/ItemClass_SOUND.h"

namespace ZV::SOUND {

class ControllerAssignment {
public:
    // Marks a name that is made automatically.
    static const std::u16string kAutoNameMarker;

    std::u16string name;

    void setMax(float v) { max_ = v; }
    void setMin(float v) { min_ = v; }
    void setClientIndex(int32_t v) { clientIndex_ = v; }
    void setHostIndex(int32_t v) { hostIndex_ = v; }
    float getMax() const { return max_; }
    float getMin() const { return min_; }
    int32_t getClientIndex() const { return clientIndex_; }
    int32_t getHostIndex() const { return hostIndex_; }

    bool isAutoName() const { return name == kAutoNameMarker; }
    // The name, or an empty text for an automatic name.
    std::u16string getName() const { return isAutoName() ? std::u16string() : name; }

    bool write(GP::Stream& stream) const;
    // False unless the record version is 1.
    bool read(GP::Stream& stream);

    bool operator==(const ControllerAssignment&) const = default;

private:
    float max_ = 1.0f;
    float min_ = 0.0f;
    int32_t clientIndex_ = 0;
    int32_t hostIndex_ = 0;
};

class ControllerPage {
public:
    ControllerPage() = default;
    ControllerPage(const ControllerPage& other);
    ControllerPage& operator=(const ControllerPage&) = delete;

    bool setName(const std::u16string& name)
    {
        name_ = name;
        return true;
    }
    const std::u16string& getName() const { return name_; }
    // A new assignment with the initial values, owned by the page.
    ControllerAssignment* addAssignment();
    uint32_t getAssignmentCount() const { return uint32_t(assignments_.size()); }
    ControllerAssignment* getAssignment(uint32_t position) const;

    bool write(GP::Stream& stream) const;
    // Appends what it reads; the assignments read before a bad one stay.
    bool read(GP::Stream& stream);

private:
    std::u16string name_;
    std::vector<std::unique_ptr<ControllerAssignment>> assignments_;
};

class ControllerPageList {
public:
    ControllerPageList() = default;
    ControllerPageList(const ControllerPageList& other);
    ControllerPageList& operator=(const ControllerPageList&) = delete;

    ControllerPage* addPage();
    uint32_t getPageCount() const { return uint32_t(pages_.size()); }
    ControllerPage* getPage(uint32_t position) const;

    bool write(GP::Stream& stream) const;
    bool read(GP::Stream& stream);

private:
    std::vector<std::unique_ptr<ControllerPage>> pages_;
};

class ControllerAssignments : public ItemClass<ControllerAssignments, Item> {
public:
    static constexpr uint32_t kClassId = 121;
    static constexpr char16_t kTypeName[] = u"ControllerAssignments";

    ControllerAssignments() = default;
    ControllerAssignments(const ControllerAssignments& other) = default;

    void writeProperties(ItemProperties& properties) const override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    ControllerPageList& getPageList() { return pages_; }
    const ControllerPageList& getPageList() const { return pages_; }
    ControllerPage* addPage() { return pages_.addPage(); }

private:
    ControllerPageList pages_;
};

} // namespace ZV::SOUND

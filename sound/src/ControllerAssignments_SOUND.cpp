/*
 * Keeps controller assignments grouped in pages and stores them as nested versioned records. The
 * list writes its pages, each page its assignments, and reading follows the same path, creating
 * every object before filling it. Failures travel up as false, and ControllerAssignments turns
 * them into a Result. Pages and assignments are owned by their parent and addressed by position.
 */
#include "Sound/ControllerAssignments_SOUND.h"

#include "FrameIO_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "System/Stream_GP.h"
#include "Text_SOUND.h"

namespace ZV::SOUND {

const std::u16string ControllerAssignment::kAutoNameMarker = u"<{[autoname]}>";

bool ControllerAssignment::write(GP::Stream& stream) const
{
    // No stream check happens at this level, so true does not prove that the bytes were written.
    // ControllerAssignments::writeFrames tests the stream once after all pages.
    stream.writeUInt32(1);
    stream.writeWideString(name);
    stream.writeFloat32(min_);
    stream.writeFloat32(max_);
    stream.writeInt32(clientIndex_);
    stream.writeInt32(hostIndex_);
    return true;
}

bool ControllerAssignment::read(GP::Stream& stream)
{
    // The version test is what ends the page's loop on a short stream. Fields cut off after the
    // version are noticed by the isGood() test in ControllerAssignments::readFrames.
    if (stream.readUInt32() != 1 || !stream.isGood())
        return false;
    name = stream.readWideString();
    min_ = stream.readFloat32();
    max_ = stream.readFloat32();
    clientIndex_ = stream.readInt32();
    hostIndex_ = stream.readInt32();
    return true;
}

// The copy is deep: each assignment is duplicated, so editing one page does not change the other.
ControllerPage::ControllerPage(const ControllerPage& other) : name_(other.name_)
{
    for (const auto& a : other.assignments_)
        assignments_.push_back(std::make_unique<ControllerAssignment>(*a));
}

ControllerAssignment* ControllerPage::addAssignment()
{
    assignments_.push_back(std::make_unique<ControllerAssignment>());
    // The page keeps ownership. The pointer survives later additions, because the vector moves the
    // owning pointers and not the assignments themselves.
    return assignments_.back().get();
}

ControllerAssignment* ControllerPage::getAssignment(uint32_t position) const
{
    // A position past the end gives null, so position 2 in a page of two assignments has no
    // result.
    return position < assignments_.size() ? assignments_[position].get() : nullptr;
}

bool ControllerPage::write(GP::Stream& stream) const
{
    stream.writeUInt32(1);
    // The count comes before the page name, and read() depends on that order.
    stream.writeUInt32(uint32_t(assignments_.size()));
    stream.writeWideString(name_);
    for (const auto& a : assignments_)
        if (!a->write(stream))
            return false;
    return true;
}

bool ControllerPage::read(GP::Stream& stream)
{
    if (stream.readUInt32() != 1 || !stream.isGood())
        return false;
    const uint32_t n = stream.readUInt32();
    name_ = stream.readWideString();
    // The count is not trusted for allocation: records are appended as
    // they are read, and a short stream stops at the first bad version.
    for (uint32_t i = 0; i < n; ++i) {
        auto a = std::make_unique<ControllerAssignment>();
        if (!a->read(stream))
            return false;
        // An assignment joins the page only after it was read. When a later one fails, those
        // already appended stay in the page.
        assignments_.push_back(std::move(a));
    }
    return true;
}

ControllerPageList::ControllerPageList(const ControllerPageList& other)
{
    for (const auto& p : other.pages_)
        pages_.push_back(std::make_unique<ControllerPage>(*p));
}

ControllerPage* ControllerPageList::addPage()
{
    pages_.push_back(std::make_unique<ControllerPage>());
    return pages_.back().get();
}

ControllerPage* ControllerPageList::getPage(uint32_t position) const
{
    return position < pages_.size() ? pages_[position].get() : nullptr;
}

bool ControllerPageList::write(GP::Stream& stream) const
{
    stream.writeUInt32(1);
    stream.writeUInt32(uint32_t(pages_.size()));
    for (const auto& p : pages_)
        if (!p->write(stream))
            return false;
    return true;
}

bool ControllerPageList::read(GP::Stream& stream)
{
    if (stream.readUInt32() != 1 || !stream.isGood())
        return false;
    const uint32_t m = stream.readUInt32();
    for (uint32_t i = 0; i < m; ++i) {
        auto p = std::make_unique<ControllerPage>();
        // A page that fails is dropped with everything read into it, while earlier pages remain in
        // the list.
        if (!p->read(stream))
            return false;
        pages_.push_back(std::move(p));
    }
    return true;
}

void ControllerAssignments::writeProperties(ItemProperties& properties) const
{
    for (uint32_t p = 0; p < pages_.getPageCount(); ++p) {
        const ControllerPage& page = *pages_.getPage(p);
        for (uint32_t a = 0; a < page.getAssignmentCount(); ++a) {
            const ControllerAssignment& c = *page.getAssignment(a);
            // Keys are built from zero-based positions with no separator after the second number;
            // the third assignment of the first page gives "ctrl-0-2host-idx".
            const std::u16string prefix = u"ctrl-" + Text::decimal(p) + u"-" + Text::decimal(a);
            // The signed indexes are shown as unsigned, so -1 appears as 4294967295.
            properties.appendUInt(prefix + u"host-idx", uint32_t(c.getHostIndex()));
            properties.appendUInt(prefix + u"client-idx", uint32_t(c.getClientIndex()));
            // For an automatic name a readable label is shown in place of the stored text.
            properties.appendText(prefix + u"name", c.isAutoName() ? u"(autonaming)" : c.name);
            properties.appendFloat(prefix + u"min", c.getMin());
            properties.appendFloat(prefix + u"max", c.getMax());
        }
    }
}

Result ControllerAssignments::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<ControllerAssignments> frame(stream, kMagicZVSD, kClassId);
    Result r = Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    if (!pages_.write(stream) || !stream.isGood())
        return Result::StreamFailed;
    return Result::Ok;
}

Result ControllerAssignments::readFrames(GP::Stream& stream, ReadContext& context)
{
    Result r = FrameIO::beginRead<Item>(*this, stream, context);
    if (!r.succeeded())
        return r;
    // The stream is tested as well as the result, since the record readers can return true after
    // running out of data.
    if (!pages_.read(stream) || !stream.isGood())
        return Result::StreamFailed;
    return Result::Ok;
}

} // namespace ZV::SOUND

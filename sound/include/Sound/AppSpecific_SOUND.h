#pragma once
// AppSpecific (class 117): a sub-tree item that belongs to one application.
//
// Its children are ordinary children only for the application whose id it
// carries. Writing hides them in the hidden tree for the duration of the
// write (so they are stored inside the sub-tree frame and the item's own
// child container is written empty); at the end of a write or read they
// become children again only when the running application's id matches.
// Every other application sees an item without children whose hidden tree
// it writes back as it was read. The hidden tree is stored inline.
//
// Payload after the SubtreeItem frame: u32 1, u32 application id, the
// application version as a wide text (no record version).

#include <cstdint>

#include "PA/VersionNumber_PA.h"
#include "Sound/SubtreeItem_SOUND.h"
#include "Sound/ItemClass_SOUND.h"

namespace ZV::SOUND {

class AppSpecific : public ItemClass<AppSpecific, SubtreeItem> {
public:
    static constexpr uint32_t kClassId = 117;
    static constexpr char16_t kTypeName[] = u"AppSpecific";

    // The host application's id and version; not packed.
    AppSpecific();
    AppSpecific(const AppSpecific& other);

    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;
    void onBeginWrite(GP::Stream& stream, WriteContext& context) override;
    void onEndWrite(GP::Stream& stream, WriteContext& context) override;
    void onEndRead(GP::Stream& stream, ReadContext& context) override;

    uint32_t getApplicationId() const { return applicationId_; }
    const PA::VersionNumber& getApplicationVersion() const { return applicationVersion_; }

private:
    bool ownedByRunningApplication() const;

    uint32_t applicationId_;
    PA::VersionNumber applicationVersion_;
};

} // namespace ZV::SOUND

#pragma once
// ItemClass<Derived, Base>: the identity slots every item class has in the
// same form. Derived names its class id (kClassId) and type name
// (kTypeName); this layer answers getClassId, getTypeName, isKindOf (its own
// pair, else the base's answer, so a class is a kind of all its bases) and
// clone (a copy of Derived made by its copy constructor).

#include <cstdint>
#include <string>

#include "Sound/Frames_SOUND.h"
#include "Sound/Item_SOUND.h"

namespace ZV::SOUND {

template <class Derived, class Base>
class ItemClass : public Base {
public:
    ItemClass() = default;
    ItemClass(const ItemClass& other) = default;

    uint32_t getClassId() const override { return Derived::kClassId; }

    const std::u16string& getTypeName() const override
    {
        static const std::u16string name(Derived::kTypeName);
        return name;
    }

    bool isKindOf(uint32_t classId, uint32_t magic) const override
    {
        return (classId == Derived::kClassId && magic == kMagicZVSD) || Base::isKindOf(classId, magic);
    }

    ItemPtr clone() const override
    {
        return ItemPtr(new Derived(static_cast<const Derived&>(*this)));
    }
};

} // namespace ZV::SOUND

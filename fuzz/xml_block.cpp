// The XML block reader over arbitrary bytes: the first byte picks the byte
// order and whether the rest is read as a block or as plain text of a given
// length; a parsed document is then walked, re-serialised and read again.

#include "XML/Document_XML.h"
#include "XML/Init_XML.h"
#include "XML/Reader_XML.h"
#include "XML/Text_XML.h"

#include "System/MemoryStorage_GP.h"
#include "System/MemoryStream_GP.h"
#include "System/Stream_GP.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace ZV;

namespace {

void walk(XML::Node node, int depth)
{
    if (depth > 64)
        return;
    std::u16string text;
    node.getText(text);
    node.getAttributeString("name");
    XML::textToInt(text);
    std::vector<std::uint8_t> bytes;
    XML::base64Decode(text, bytes);
    XML::Node child = node;
    if (!child.firstChildElement())
        return;
    do {
        walk(child, depth + 1);
    } while (child.nextSiblingElement());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = XML::initLibrary(XML::libraryVersion, XML::buildInterface);
    (void)started;
    if (size < 1)
        return 0;
    const std::uint8_t setup = data[0];
    GP::MemoryStorage memory;
    memory.openExternal(GP::IStorage::ModeRead, const_cast<std::uint8_t*>(data + 1), size - 1);
    GP::Stream stream(&memory);
    stream.setByteOrder(setup & 1 ? GP::Stream::BigEndian : GP::Stream::LittleEndian);

    XML::Document document;
    const std::uint32_t length = setup & 2 ? static_cast<std::uint32_t>(size - 1) : 0;
    if (!document.readFromStream(stream, length))
        return 0;
    XML::Node root;
    if (!document.childElement(root, -1))
        return 0;
    walk(root, 0);
    XML::Reader reader(root);
    reader.enter("a");
    reader.enter("b");

    GP::MemoryStream out;
    out.memoryStorage().open(GP::IStorage::ModeReadWrite, 0, 4096);
    out.setByteOrder(stream.getByteOrder());
    if (document.writeToStream(out, true)) {
        out.memoryStorage().seek(0, GP::IStorage::SeekBegin);
        XML::Document again;
        again.readFromStream(out, 0);
    }
    return 0;
}

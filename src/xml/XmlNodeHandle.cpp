// The kit's handles: counted references to a node and to the document that owns its tree. They
// link new items into the tree and hand saves to the writer. A tree stays on the thread that
// builds and saves it.
#include "xml/XmlNodeHandle.h"

#include <memory>
#include <utility>

#include "xml/XmlDocument.h"
#include "xml/XmlWriter.h"

namespace {

// Appends to a ring kept by its last element.
template <typename Link>
void AppendToRing(Link*& last, Link* link) noexcept {
    if (last == nullptr) {
        link->next = link;
    } else {
        link->next = last->next;
        last->next = link;
    }
    last = link;
}

} // namespace

XmlNodeHandle::XmlNodeHandle(XmlNode* shared, XmlDocument* owner) noexcept
    : node(shared), document(owner) {
    XmlDocument::hold(document);
}

XmlNodeHandle::XmlNodeHandle(const XmlNodeHandle& other) noexcept
    : node(other.node), document(other.document) {
    if (document != nullptr) {
        XmlDocument::hold(document);
    }
}

XmlNodeHandle::XmlNodeHandle(XmlNodeHandle&& other) noexcept
    : node(std::exchange(other.node, nullptr)), document(std::exchange(other.document, nullptr)) {}

XmlNodeHandle& XmlNodeHandle::operator=(const XmlNodeHandle& other) noexcept {
    // Read first: other may be this very handle.
    XmlNode* const shared = other.node;
    XmlDocument* const owner = other.document;
    if (owner != nullptr) {
        XmlDocument::hold(owner); // before the release, which could free it
    }
    release();
    node = shared;
    document = owner;
    return *this;
}

XmlNodeHandle& XmlNodeHandle::operator=(XmlNodeHandle&& other) noexcept {
    if (this != &other) {
        release();
        node = std::exchange(other.node, nullptr);
        document = std::exchange(other.document, nullptr);
    }
    return *this;
}

XmlNodeHandle::~XmlNodeHandle() {
    release();
}

void XmlNodeHandle::release() noexcept {
    node = nullptr;
    if (document != nullptr) {
        XmlDocument::drop(std::exchange(document, nullptr));
    }
}

XmlName::XmlName(const XmlString* kept, XmlDocument* owner) noexcept : kept(kept), document(owner) {
    XmlDocument::hold(document);
}

XmlName::XmlName(const XmlName& other) noexcept : kept(other.kept), document(other.document) {
    if (document != nullptr) {
        XmlDocument::hold(document);
    }
}

XmlName& XmlName::operator=(const XmlName& other) noexcept {
    if (other.document != nullptr) {
        XmlDocument::hold(other.document); // before the drop, which could free it
    }
    if (document != nullptr) {
        XmlDocument::drop(document);
    }
    kept = other.kept;
    document = other.document;
    return *this;
}

XmlName::~XmlName() {
    if (document != nullptr) {
        XmlDocument::drop(document);
    }
}

std::u16string_view XmlName::text() const noexcept {
    return kept == nullptr ? std::u16string_view() : kept->view();
}

XmlName XmlNodeHandle::keepName(std::u16string_view name) const {
    if (node == nullptr) {
        return {};
    }
    return XmlName(document->keep(name), document);
}

const XmlString* XmlNodeHandle::nameFor(const XmlName& name) {
    return name.document == document ? name.kept : document->shareName(name.text());
}

XmlNodeHandle XmlNodeHandle::appendElement(std::u16string_view name) {
    if (node == nullptr) {
        return {};
    }
    XmlNode* const child = document->newNode(name, ItemKind::element);
    AppendToRing(node->lastItem, static_cast<XmlItem*>(child));
    return XmlNodeHandle(child, document);
}

XmlNodeHandle XmlNodeHandle::appendElement(const XmlName& name) {
    if (node == nullptr) {
        return {};
    }
    XmlNode* const child = document->newNode(nameFor(name), ItemKind::element);
    AppendToRing(node->lastItem, static_cast<XmlItem*>(child));
    return XmlNodeHandle(child, document);
}

void XmlNodeHandle::appendAttribute(const XmlName& name, std::u16string_view value) {
    if (node != nullptr) {
        AppendToRing(node->lastAttribute, document->newAttribute(nameFor(name), value));
    }
}

// The attribute, when there is one, is made before the element: nothing is linked in before all
// of it is made, so that running out of memory leaves the tree as it was.
void XmlNodeHandle::linkTextElement(const XmlString* name, XmlAttribute* attribute,
                                    std::u16string_view text) {
    XmlNode* const child = document->newTextElement(name, text);
    if (attribute != nullptr) {
        AppendToRing(child->lastAttribute, attribute);
    }
    AppendToRing(node->lastItem, static_cast<XmlItem*>(child));
}

void XmlNodeHandle::appendTextElement(std::u16string_view name, std::u16string_view text) {
    if (node != nullptr) {
        linkTextElement(document->shareName(name), nullptr, text);
    }
}

void XmlNodeHandle::appendTextElement(const XmlName& name, std::u16string_view text) {
    if (node != nullptr) {
        linkTextElement(nameFor(name), nullptr, text);
    }
}

void XmlNodeHandle::appendTextElement(const XmlName& name, const XmlName& attribute,
                                      std::u16string_view value, std::u16string_view text) {
    if (node != nullptr) {
        XmlAttribute* const first = document->newAttribute(nameFor(attribute), value);
        linkTextElement(nameFor(name), first, text);
    }
}

void XmlNodeHandle::appendAttribute(std::u16string_view name, std::u16string_view value) {
    if (node == nullptr) {
        return;
    }
    AppendToRing(node->lastAttribute, document->newAttribute(name, value));
}

void XmlNodeHandle::appendText(std::u16string_view text) {
    if (node != nullptr) {
        AppendToRing(node->lastItem, document->newItem(ItemKind::text, text));
    }
}

void XmlNodeHandle::appendRawTag(std::u16string_view value, std::u16string_view openMark,
                                 std::u16string_view closeMark) {
    if (node != nullptr) {
        AppendToRing(node->lastItem,
                     document->newItem(ItemKind::rawTag, openMark, value, closeMark));
    }
}

bool XmlNodeHandle::save(XmlSink& sink, XmlLayout layout) const {
    return node == nullptr || WriteTree(*node, sink, layout, false);
}

bool XmlNodeHandle::saveFile(XmlSink& sink, XmlLayout layout) const {
    return node == nullptr || WriteTree(*node, sink, layout, true);
}

XmlNodeHandle createRootNode(std::u16string_view name, bool isDeclaration) {
    auto document = std::make_unique<XmlDocument>();
    XmlNode* const root =
        document->newNode(name, isDeclaration ? ItemKind::declaration : ItemKind::element);
    return XmlNodeHandle(root, document.release()); // from here the handles own it
}

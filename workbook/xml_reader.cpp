#include "workbook/xml_reader.h"

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

#include "workbook/book_base.h"
#include "workbook/zip_archive.h"

namespace workbook::detail {

namespace {

constexpr char kSeparator = '|';

// The parser holds a tag (or a comment) whole until its end, and scans it again with each piece
// that comes: one of gigabytes would take as much memory, and hours. No tag of a workbook comes
// near this (the longest texts in tags, a cell's, take some 330 KB even in character references).
constexpr uint64_t kMaxTag = uint64_t{8} << 20;

}  // namespace

// Cuts at the first separator: "urn:a|row" gives "urn:a" and "row" when Resolved, "x:row" gives
// "x" and "row" when AsWritten. Both views point into raw, so a handler must copy what it keeps
// beyond the callback.
XmlName XmlAttrs::Split(const char* raw, XmlNames names) {
    const std::string_view s(raw);
    const size_t bar = s.find(names == XmlNames::Resolved ? kSeparator : ':');
    if (bar == std::string_view::npos) return {{}, s};
    return {s.substr(0, bar), s.substr(bar + 1)};
}

bool XmlAttrs::IsDeclaration(const char* raw) {
    return raw[0] == 'x' && std::strncmp(raw, "xmlns", 5) == 0 && (raw[5] == '\0' || raw[5] == ':');
}

namespace {

struct ParserFree {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// Carries the handler into expat's callbacks and an exception out of them: nothing is
// thrown through expat's own frames.
struct Context {
    XML_Parser parser;
    XmlHandler* handler;
    XmlNames names;
    std::exception_ptr failure;
    bool doctype = false;
    uint64_t sinceEvent = 0;  // bytes given to the parser since it last reported something

    template <typename F>
    void Guard(F&& f) {
        sinceEvent = 0;
        if (failure) return;
        try {
            f();
        } catch (...) {
            failure = std::current_exception();
            XML_StopParser(parser, XML_FALSE);
        }
    }
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* c = static_cast<Context*>(data);
    c->Guard([&] {
        c->handler->StartElement(XmlAttrs::Split(name, c->names), XmlAttrs(attrs, c->names));
    });
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
    auto* c = static_cast<Context*>(data);
    c->Guard([&] { c->handler->EndElement(XmlAttrs::Split(name, c->names)); });
}

void XMLCALL OnText(void* data, const XML_Char* s, int len) {
    auto* c = static_cast<Context*>(data);
    c->Guard([&] { c->handler->Characters(std::string_view(s, static_cast<size_t>(len))); });
}

void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* c = static_cast<Context*>(data);
    c->doctype = true;
    XML_StopParser(c->parser, XML_FALSE);
}

}  // namespace

std::optional<std::string_view> XmlAttrs::Get(std::string_view local,
                                              std::optional<std::string_view> ns) const {
    for (const char** a = attrs_; a[0] != nullptr; a += 2) {
        // Without this, Get("r") could return the URI of xmlns:r="...", since Split makes its
        // local name "r".
        if (names_ == XmlNames::AsWritten && IsDeclaration(a[0])) continue;
        const XmlName n = Split(a[0], names_);
        // With no ns the first attribute of that local name wins, whatever its prefix; an empty ns
        // matches only names without one.
        if (n.local == local && (!ns || n.ns == *ns)) return std::string_view(a[1]);
    }
    return std::nullopt;
}

struct XmlPartParser::State {
    std::unique_ptr<XML_ParserStruct, ParserFree> parser;
    Context ctx;
    std::string path;
    std::string part;
};

XmlPartParser::XmlPartParser(const std::string& path, const std::string& part, XmlHandler& handler,
                             XmlNames names) {
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(
        names == XmlNames::Resolved ? XML_ParserCreateNS(nullptr, kSeparator)
                                    : XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    const XML_Parser p = parser.get();
    state_.reset(new State{std::move(parser), Context{p, &handler, names, nullptr}, path, part});
    XML_SetUserData(p, &state_->ctx);
    XML_SetElementHandler(p, OnStart, OnEnd);
    XML_SetCharacterDataHandler(p, OnText);
    XML_SetStartDoctypeDeclHandler(p, OnDoctype);
}

XmlPartParser::~XmlPartParser() = default;

void XmlPartParser::Fail() {
    const Context& ctx = state_->ctx;
    if (ctx.failure) std::rethrow_exception(ctx.failure);
    if (ctx.doctype) {
        Throw(Fault::Damaged, state_->path,
              "damaged: the part " + state_->part + " holds a document type declaration");
    }
    const XML_Parser p = state_->parser.get();
    Throw(Fault::Damaged, state_->path,
          "damaged: the part " + state_->part + " is not well-formed XML (line " +
              std::to_string(XML_GetCurrentLineNumber(p)) + ": " +
              XML_ErrorString(XML_GetErrorCode(p)) + ")");
}

void XmlPartParser::Feed(const char* data, size_t n) {
    Context& ctx = state_->ctx;
    ctx.sinceEvent += n;
    if (XML_Parse(state_->parser.get(), data, static_cast<int>(n), XML_FALSE) != XML_STATUS_OK)
        Fail();
    if (ctx.sinceEvent > kMaxTag) {
        Throw(Fault::Damaged, state_->path,
              "damaged: the part " + state_->part + " holds a tag or comment longer than " +
                  std::to_string(kMaxTag >> 20) + " MiB");
    }
}

void XmlPartParser::Finish() {
    if (XML_Parse(state_->parser.get(), "", 0, XML_TRUE) != XML_STATUS_OK) Fail();
}

void ParseXmlPart(const ZipArchive& zip, const std::string& path, const std::string& part,
                  XmlHandler& handler, XmlNames names) {
    XmlPartParser parser(path, part, handler, names);
    zip.Stream(part, [&](const char* data, size_t n) { parser.Feed(data, n); });
    parser.Finish();
}

}  // namespace workbook::detail

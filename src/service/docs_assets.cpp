#include "service/docs_assets.h"

namespace nfpa::service {

namespace {

// The types the page's files need, by the name's ending; text is UTF-8 throughout.
std::string_view contentTypeOf(std::string_view file) {
  constexpr struct {
    std::string_view extension;
    std::string_view type;
  } kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".png", "image/png"},
  };
  for (const auto& t : kTypes)
    if (file.ends_with(t.extension)) return t.type;
  return "application/octet-stream";
}

}  // namespace

std::optional<DocsAsset> docsAsset(std::string_view file) {
  if (file.empty()) file = "index.html";
  for (const EmbeddedFile& f : embeddedDocsFiles())
    if (f.name == file) return DocsAsset{contentTypeOf(file), f.bytes};
  return std::nullopt;
}

}  // namespace nfpa::service

// The files of the API explorer's page (GET /docs/FILE): Swagger UI as npm installs it in
// web/node_modules, and its initializer of our own (web/swagger-initializer.js), which points it
// at /v1/openapi.json. The build embeds them (cmake/docs_assets.cmake): the service needs no
// files beside its executable.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace nfpa::service {

struct DocsAsset {
  std::string_view contentType;
  std::string_view bytes;
};

// A file of the page by its name ("swagger-ui.css"); "" and "index.html" are the page itself.
// nullopt for a name the page has no file by, paths with folders among them.
std::optional<DocsAsset> docsAsset(std::string_view file);

// The files as the build embedded them, by name; defined by the generated source.
struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};
std::span<const EmbeddedFile> embeddedDocsFiles();

}  // namespace nfpa::service

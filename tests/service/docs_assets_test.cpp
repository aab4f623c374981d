// The API explorer's files as the build embedded them.
#include "service/docs_assets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nfpa {
namespace {

// docsAsset looks a file up by exact name and returns its content type with its bytes, or nothing
// for an unknown name.
TEST(DocsAssets, ServesThePageAndItsFilesByName) {
  const struct {
    const char* file;
    const char* contentType;
    std::string start;     // how the file starts
    const char* contains;  // something it holds
  } cases[] = {
      {"", "text/html; charset=utf-8", "<!-- HTML", "./swagger-initializer.js"},
      {"index.html", "text/html; charset=utf-8", "<!-- HTML", "<div id=\"swagger-ui\">"},
      {"swagger-initializer.js", "text/javascript; charset=utf-8", "// The API explorer",
       "url: \"/v1/openapi.json\""},
      {"swagger-ui-bundle.js", "text/javascript; charset=utf-8", "", "SwaggerUIBundle"},
      {"swagger-ui-standalone-preset.js", "text/javascript; charset=utf-8", "",
       "SwaggerUIStandalonePreset"},
      {"swagger-ui.css", "text/css; charset=utf-8", "", ".swagger-ui"},
      {"index.css", "text/css; charset=utf-8", "", "body"},
      {"favicon-32x32.png", "image/png", std::string("\x89PNG\r\n", 6), "IEND"},
      {"favicon-16x16.png", "image/png", std::string("\x89PNG\r\n", 6), "IEND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::optional<service::DocsAsset> asset = service::docsAsset(c.file);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->contentType, c.contentType);
    // An empty start matches every file, so only some cases check a prefix.
    EXPECT_TRUE(asset->bytes.starts_with(c.start));
    EXPECT_NE(asset->bytes.find(c.contains), std::string::npos);
    // Whole, and nothing after it: the byte the embedding adds is not part of the file.
    EXPECT_NE(asset->bytes.back(), '\0');
  }
  // The empty name serves index.html itself: both calls point at the same embedded bytes, not at
  // two copies.
  EXPECT_EQ(service::docsAsset("")->bytes.data(), service::docsAsset("index.html")->bytes.data());
  // The bundle holds more than a million bytes, so an embedding that cut it short would fail here.
  EXPECT_GT(service::docsAsset("swagger-ui-bundle.js")->bytes.size(), 1'000'000u);

  // Names match exactly and case-sensitively; a leading slash, a parent path, a source map or a
  // file that was not embedded gives no asset.
  for (const char* unknown : {"swagger-initializer.js.map", "../CMakeLists.txt", "/index.html",
                              "oauth2-redirect.html", "INDEX.HTML"})
    EXPECT_FALSE(service::docsAsset(unknown)) << unknown;
}

}  // namespace
}  // namespace nfpa

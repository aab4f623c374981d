// The API explorer over this service's own descriptions: /v2 (declarations as documents) first,
// /v1 (the ten methods) second, chosen under "Select a definition" (or with
// ?urls.primaryName=/v1 in the page's address). A token given under "Authorize" is kept across
// reloads of the page (persistAuthorization).
window.onload = () => {
  window.ui = SwaggerUIBundle({
    urls: [
      { url: "/v2/openapi.json", name: "/v2" },
      { url: "/v1/openapi.json", name: "/v1" },
    ],
    dom_id: "#swagger-ui",
    persistAuthorization: true,
    presets: [SwaggerUIBundle.presets.apis, SwaggerUIStandalonePreset],
    plugins: [SwaggerUIBundle.plugins.DownloadUrl],
    layout: "StandaloneLayout",
  });
};

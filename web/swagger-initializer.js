// The API explorer over this service's own description (GET /v1/openapi.json). A token given
// under "Authorize" is kept across reloads of the page (persistAuthorization).
window.onload = () => {
  window.ui = SwaggerUIBundle({
    url: "/v1/openapi.json",
    dom_id: "#swagger-ui",
    persistAuthorization: true,
    presets: [SwaggerUIBundle.presets.apis],
    layout: "BaseLayout",
  });
};

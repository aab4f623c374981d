// The API explorer as a person uses it: the page at /docs/ opens on /v2, whose registration,
// expanded, tried out and executed with its example declaration, shows the declaration stored
// (201); chosen under "Select a definition", /v1 lists every method of the service, and
// gConsulta_Lista_Emb_Dest_PA, expanded, tried out and executed with its example body, shows the
// answer of the demo database, result 0. A screenshot of the page is left in the scratch folder.
//   node docs_browser.mjs BASE_URL SCRATCH
import { mkdtempSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

// playwright-core is installed beside this file's package.json, in web/node_modules.
const { chromium } = createRequire(new URL("./web/package.json", import.meta.url))(
  "playwright-core",
);

const [base, scratch] = process.argv.slice(2);
const method = "gConsulta_Lista_Emb_Dest_PA";

function check(condition, what) {
  if (!condition) throw new Error(what);
}

// Debian's chromium, never a browser of playwright's own, with a profile of its own and nothing
// that reaches the network but the page.
const context = await chromium.launchPersistentContext(mkdtempSync(join(scratch, "profile-")), {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
  viewport: { width: 1280, height: 900 },
});
const page = context.pages()[0] ?? (await context.newPage());
const failures = [];
page.on("pageerror", (e) => failures.push(e.message));
try {
  const { methods } = await (await fetch(`${base}/v1/methods`)).json();
  check(methods.length === 10, `the service lists ${methods.length} methods`);

  await page.goto(`${base}/docs/`);
  const definition = page.locator("#select");
  check(
    (await definition.inputValue()) === "/v2/openapi.json",
    `the page opens on ${await definition.inputValue()}, not /v2`,
  );
  const registration = page.locator("#operations-declarations-registerDeclaration");
  await registration.waitFor();
  await registration.locator(".opblock-summary").first().click();
  await registration.locator(".try-out__btn").click();
  const declaration = registration.locator("textarea.body-param__text");
  check(
    (await declaration.inputValue()).includes('"number": "MSCU1234566"'),
    `the declaration offered is not the example: ${await declaration.inputValue()}`,
  );
  await registration.locator("button.execute").click();
  const stored = registration.locator(".live-responses-table .response .response-col_status");
  await stored.first().waitFor();
  const status = (await stored.first().textContent()).trim();
  check(status === "201", `the registration answered ${status}, not 201`);
  const storedBody = await registration
    .locator(".live-responses-table .response-col_description pre")
    .first()
    .textContent();
  check(/"requestId": [1-9]/.test(storedBody), `the answer lacks the request: ${storedBody}`);
  console.log("docs_browser: the /v2 registration executed from the page, 201");

  await definition.selectOption("/v1/openapi.json");
  const paths = page.locator(".opblock-post .opblock-summary-path");
  await paths.nth(methods.length - 1).waitFor();
  const shown = (await paths.allTextContents()).map((p) => p.trim());
  for (const m of methods)
    check(shown.includes(`/v1/methods/${m.name}`), `the page does not list ${m.name}: ${shown}`);

  const operation = page.locator(`#operations-methods-${method}`);
  await operation.locator(".opblock-summary").first().click();
  await operation.locator(".try-out__btn").click();
  const body = operation.locator("textarea.body-param__text");
  check(
    (await body.inputValue()).includes('"INvntSolicit_Embarque_Container_ID": 1'),
    `the body offered is not the example: ${await body.inputValue()}`,
  );
  await operation.locator("button.execute").click();
  const answer = operation.locator(".live-responses-table .response-col_description pre");
  await answer.first().waitFor();
  const text = await answer.first().textContent();
  check(/"result": 0\b/.test(text), `the answer shown is not result 0: ${text}`);
  check(text.includes('"OUTarrEmbarcador_Destinatario"'), `the answer lacks the pairs: ${text}`);
  check(failures.length === 0, `the page raised errors: ${failures}`);
  await operation.locator(".live-responses-table").scrollIntoViewIfNeeded();
  console.log(`docs_browser: ${method} executed from the page, result 0`);
} finally {
  // What a person sees at the end, or where it stopped.
  await page.screenshot({ path: join(scratch, "docs.png") }).catch(() => {});
  await context.close();
}

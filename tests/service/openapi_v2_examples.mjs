// Run by openapi_v2_examples.sh: BASE is the demo service's address, EXAMPLE the example
// declaration's file.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { test } from "node:test";

// ajv is installed beside this file's package.json, in web/node_modules.
const require = createRequire(new URL("./web/package.json", import.meta.url));
const Ajv2020 = require("ajv/dist/2020.js").default;
const addFormats = require("ajv-formats").default;

const base = process.env.BASE;
const doc = await (await fetch(`${base}/v2/openapi.json`)).json();
const ajv = new Ajv2020({ strict: true, allErrors: true });
addFormats(ajv);
// OpenAPI's own keywords beside JSON Schema's.
ajv.addKeyword("example");
// The document's components, held as the schema that the operations' references point into.
ajv.addKeyword("components");
ajv.addSchema({ $id: "v2", components: doc.components });
const schemaOf = (ref) => ajv.getSchema(`v2${ref}`);
const fits = (ref, value, what) => {
  const valid = schemaOf(ref);
  assert.ok(valid(value), `${what}: ${JSON.stringify(valid.errors, null, 1)}`);
};

// The operations with an example request, in an order the demo database answers each: the
// registration first, then the EDI listing before its takeover.
const operations = [];
for (const [path, item] of Object.entries(doc.paths))
  for (const [verb, op] of Object.entries(item))
    if (op.requestBody) operations.push({ path, verb, op });

test("the example declaration is the registration's example, and fits Declaration", () => {
  const example = JSON.parse(readFileSync(process.env.EXAMPLE, "utf8"));
  const media = doc.paths["/v2/declarations"].post.requestBody.content["application/json"];
  assert.deepEqual(media.example, example);
  assert.equal(media.schema.$ref, "#/components/schemas/Declaration");
  fits(media.schema.$ref, example, "the example declaration");
  // The schema refuses what the service refuses: a member no field describes, a text too long.
  const misspelt = structuredClone(example);
  misspelt.container.tara = 1;
  assert.equal(schemaOf(media.schema.$ref)(misspelt), false, "a misspelt member fits");
  const tooLong = structuredClone(example);
  tooLong.invoices[0].number = "N".repeat(11);
  assert.equal(schemaOf(media.schema.$ref)(tooLong), false, "an 11-character number fits");
});

test("each example, sent to the service, is answered as its operation says", async () => {
  assert.equal(operations.length, 5);
  for (const { path, verb, op } of operations) {
    const media = op.requestBody.content["application/json"];
    fits(media.schema.$ref, media.example, `${op.operationId}'s example`);
    let target = path;
    for (const p of op.parameters)
      if (p.in === "path") target = target.replace(`{${p.name}}`, String(p.example));
    const answer = await fetch(`${base}${target}`, {
      method: verb.toUpperCase(),
      headers: { "Content-Type": "application/json", "X-User-Id": "7" },
      body: JSON.stringify(media.example),
    });
    const body = await answer.json();
    const what = `${op.operationId} answered ${answer.status} ${JSON.stringify(body)}`;
    assert.ok(answer.status < 300, what);
    const response = op.responses[String(answer.status)];
    assert.ok(response, `${what}: a status the operation does not list`);
    fits(response.content["application/json"].schema.$ref, body, what);
    if (response.headers?.Location) {
      // What Location names is read back, as its operation describes it.
      const location = answer.headers.get("Location");
      assert.ok(location, `${op.operationId}: ${answer.status} without Location`);
      const read = await fetch(`${base}${location}`);
      assert.equal(read.status, 200, `${location}: ${read.status}`);
      const readPath = Object.keys(doc.paths).find((p) =>
        new RegExp(`^${p.replace(/\{[^}]+\}/g, "[0-9]+")}$`).test(location.split("?")[0]),
      );
      fits(
        doc.paths[readPath].get.responses["200"].content["application/json"].schema.$ref,
        await read.json(),
        `${location} read back`,
      );
    }
  }
});

test("a refusal is a Problem: a declaration the service refuses, and an unknown request", async () => {
  const refused = await fetch(`${base}/v2/declarations`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ container: { tare: "heavy" } }),
  });
  assert.equal(refused.status, 422);
  assert.equal(refused.headers.get("Content-Type"), "application/problem+json");
  const problem = await refused.json();
  fits("#/components/schemas/Problem", problem, "the 422");
  assert.equal(problem.pointer, "/container/tare");
  const missing = await fetch(`${base}/v2/shipment-requests/999999/declaration`);
  assert.equal(missing.status, 404);
  fits("#/components/schemas/Problem", await missing.json(), "the 404");
});

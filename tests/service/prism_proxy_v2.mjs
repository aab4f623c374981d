// The service behind Prism's proxy (@stoplight/prism-cli), which holds every request and every
// answer against the service's own /v2/openapi.json. Both roads of a front end go through a proxy
// started with --errors, where any violation is an error: a registration (asked about: 409;
// confirmed: 201; read back at Location; sent back: 200; an item emptied: 200) and EDI invoices
// (listed, taken over: 201, pairs and a declaration read back, deleted: 204, listed again). Each
// call must be the service's own answer (X-Request-Id), of the status the road expects, and carry
// no sl-violations header.
//
// Then a table of bad requests, one per way the service refuses one. Those the document admits
// (an unknown id, a confirmation needed, a body past --max-body, a refusal, an Idempotency-Key
// used again or with a control character) go through the --errors proxy as the roads do: the
// service's refusal, nothing flagged. Those the document itself refuses (a body that is no JSON,
// an unknown path, a method the path is not served with, a text/plain body, a document with a
// member no field describes, a query or header id that is none) are refused by that proxy on
// its own, without the service; they go through a proxy that lets them pass, where the service's
// refusal must be the table's status and Prism may flag the request but never the answer. A body
// that is no JSON Prism refuses in either proxy, its own 400, before the service sees it.
//   BASE=http://127.0.0.1:PORT SCRATCH=DIR node --test prism_proxy_v2.mjs
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { here, prismProxies } from "./web_checks.mjs";

const base = process.env.BASE;
const scratch = process.env.SCRATCH;
const proxies = prismProxies("/v2/openapi.json", base, scratch);
const example = JSON.parse(
  readFileSync(join(here, "..", "..", "tools", "nfpa", "examples", "declaration_v2.json"), "utf8"),
);
const json = { "Content-Type": "application/json" };

let strict;
let lenient;
before(async () => {
  [strict, lenient] = await proxies.strictAndLenient();
});
after(() => proxies.stop());

// A call through the strict proxy: the service's own answer, of STATUS, nothing flagged. Gives
// the answer's body (null for none) and its Location.
async function call(method, path, status, body, headers = {}) {
  const answer = await fetch(`${strict}${path}`, {
    method,
    headers: body === undefined ? headers : { ...json, ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  const what = `${method} ${path}`;
  assert.equal(answer.headers.get("sl-violations"), null, `${what}: flagged: ${text}`);
  assert.ok(answer.headers.get("x-request-id"), `${what}: answered by Prism: ${text}`);
  assert.equal(answer.status, status, `${what}: ${text}`);
  return { body: text ? JSON.parse(text) : null, location: answer.headers.get("location") };
}

// The roads' stored declaration, read back, and the EDI listing on their request: the table's
// refusals are made of them.
let declaration;
let relisting;

test("a registration through Prism, nothing flagged", async () => {
  const unconfirmed = structuredClone(example);
  delete unconfirmed.invoices[1].valuesConfirmed;
  const asked = await call("POST", "/v2/declarations", 409, unconfirmed);
  assert.deepEqual(asked.body.confirm, ["/invoices/1"]);
  const stored = await call("POST", "/v2/declarations", 201, example);
  assert.match(stored.location, /^\/v2\/shipment-requests\/\d+\/declaration\?/);
  const read = await call("GET", stored.location, 200);
  assert.deepEqual(read.body, stored.body);
  const updated = await call("POST", "/v2/declarations", 200, read.body);
  assert.deepEqual(updated.body, stored.body);
  const emptied = structuredClone(read.body);
  const items = emptied.invoices[0].items;
  items[1] = { id: items[1].id };
  const shrunk = await call("POST", "/v2/declarations", 200, emptied);
  assert.deepEqual(
    shrunk.body.invoices[0].items.map((i) => i.id),
    [items[0].id],
  );
  declaration = shrunk.body;
});

const listing = {
  stateRegistration: "110042490114",
  serviceOrderId: 1,
  bookingId: 1,
  voyageId: 1,
  container: { number: "TCLU9876543", typeId: 1, tare: 2200, seals: { shippingLine: "CM7000001" } },
};

test("EDI invoices taken over and deleted through Prism, nothing flagged", async () => {
  const listed = await call("POST", "/v2/shippers/1/edi-invoice-listings", 200, listing);
  assert.deepEqual(
    listed.body.invoices.map((i) => i.number),
    ["000140", "000141"],
  );
  const taken = await call("POST", "/v2/shippers/1/edi-invoice-takeovers", 201, {
    bookingId: 1,
    serviceOrderId: 1,
    voyageId: 1,
    redispatch: false,
    stateRegistration: "110042490114",
    addressId: 1,
    container: { ...listing.container, number: undefined, id: listed.body.containerId },
    invoices: listed.body.invoices.map((i) => ({
      id: i.id,
      number: i.number,
      recipient: {
        id: i.recipient.id,
        addressId: i.recipient.addressId,
        stateRegistration: i.recipient.stateRegistration,
      },
      declaredValue: i.declaredValue,
      grossWeight: i.grossWeight,
      packages: i.packages,
      volume: i.volume,
    })),
  });
  const request = `/v2/shipment-requests/${taken.body.requestId}`;
  assert.equal(taken.location, `${request}/pairs`);
  const pairs = await call("GET", taken.location, 200);
  assert.deepEqual(
    pairs.body.pairs.map((p) => p.recipient.id),
    [2, 3],
  );
  const read = await call("GET", `${request}/declaration?shipperId=1&recipientId=2`, 200);
  assert.deepEqual(
    read.body.invoices.map((i) => i.number),
    ["000140"],
  );
  await call("DELETE", `${request}/invoices`, 204);
  const again = await call("POST", "/v2/shippers/1/edi-invoice-listings", 200, {
    ...listing,
    requestId: taken.body.requestId,
  });
  assert.equal(again.body.invoices.length, 2);
  relisting = { ...listing, requestId: taken.body.requestId };
});

// The bad requests: STATUS and TYPE (urn:nfpa:problem:TYPE) the service's refusal; ADMITTED
// whether the document admits the request. A body is a value sent as JSON (made of the roads'
// declaration and listing when a function), or a text sent as it stands; FIRST, a request sent
// before it, answered 200.
const withKey = (key) => ({ ...json, "Idempotency-Key": key });
const badRequests = [
  { name: "an unknown request", method: "GET", path: "/v2/shipment-requests/999999/declaration",
    status: 404, type: "not-found", admitted: true },
  { name: "an unknown booking", method: "GET", path: "/v2/bookings/999/shipper", status: 404,
    type: "not-found", admitted: true },
  { name: "a new invoice to confirm", method: "POST", path: "/v2/declarations", status: 409,
    type: "confirmation-needed", admitted: true,
    body: (d) => ({ ...d, invoices: [...d.invoices, { ...example.invoices[1], number: "NF-8009",
      valuesConfirmed: undefined }] }) },
  { name: "a body past --max-body", method: "POST", path: "/v2/declarations", status: 413,
    type: "too-large", admitted: true,
    body: (d) => ({ ...d, invoices: Array.from({ length: 600 }, (_, i) => (
      { ...example.invoices[2], number: `NF-${9000 + i}` })) }) },
  { name: "an invoice number twice", method: "POST", path: "/v2/declarations", status: 422,
    type: "refused", admitted: true, pointer: "/invoices/2/number",
    body: (d) => ({ ...d, invoices: d.invoices.map((i, n) => (
      n === 2 ? { ...i, number: d.invoices[0].number } : i)) }) },
  { name: "an Idempotency-Key used with another listing", method: "POST",
    path: "/v2/shippers/1/edi-invoice-listings", status: 422, type: "key-reused", admitted: true,
    first: (d, l) => l, headers: withKey("prism-v2-1"), body: (d, l) => ({ ...l, voyageId: 2 }) },
  { name: "an Idempotency-Key with a control character", method: "POST",
    path: "/v2/shippers/1/edi-invoice-listings", status: 400, type: "malformed", admitted: true,
    headers: withKey("a\tb"), body: (d, l) => l },
  { name: "a body that is no JSON", method: "POST", path: "/v2/declarations", status: 400,
    headers: json, body: "{", admitted: false, prismParses: true },
  { name: "an unknown path", method: "GET", path: "/v2/nothing", status: 404, type: "not-found",
    admitted: false },
  { name: "a method the path is not served with", method: "PUT", path: "/v2/declarations",
    status: 405, type: "method-not-allowed", admitted: false, headers: json, body: {} },
  { name: "a text/plain body", method: "POST", path: "/v2/shippers/1/edi-invoice-listings",
    status: 415, type: "unsupported-media-type", admitted: false,
    headers: { "Content-Type": "text/plain" }, body: JSON.stringify(listing) },
  { name: "a member no field describes", method: "POST", path: "/v2/declarations", status: 422,
    type: "invalid", admitted: false, pointer: "/container/tara",
    body: (d) => ({ ...d, container: { ...d.container, tara: 1 } }) },
  { name: "a query id that is none", method: "GET",
    path: "/v2/shipment-requests/1/declaration?shipperId=x", status: 400, type: "malformed",
    admitted: false },
  { name: "an X-User-Id that is none", method: "GET", path: "/v2/shipment-requests/1/pairs",
    status: 400, type: "malformed", admitted: false, headers: { "X-User-Id": "x" } },
];

test("bad requests through Prism: refused by the service as the document describes", async () => {
  assert.ok(declaration && relisting, "the roads did not reach their end");
  for (const row of badRequests) {
    const { name, method, path, status, type, admitted, pointer } = row;
    const value = typeof row.body === "function" ? row.body(declaration, relisting) : row.body;
    const body = value === undefined || typeof value === "string" ? value : JSON.stringify(value);
    const headers = row.headers ?? (typeof value === "object" ? json : {});
    if (row.first) await call(method, path, 200, row.first(declaration, relisting), headers);
    const send = (proxy) => fetch(`${proxy}${path}`, { method, headers, body });

    const checked = await send(strict);
    const checkedText = await checked.text();
    if (admitted) {
      assert.equal(checked.headers.get("sl-violations"), null, `${name}: flagged: ${checkedText}`);
      assert.ok(checked.headers.get("x-request-id"), `${name}: answered by Prism: ${checkedText}`);
    } else {
      // Refused by Prism itself, as the document says the request is bad.
      assert.equal(checked.headers.get("x-request-id"), null, `${name}: sent on: ${checkedText}`);
      assert.ok(checked.status >= 400 && checked.status < 500, `${name}: ${checked.status}`);
    }
    const answer = admitted ? checked : await send(lenient);
    const text = admitted ? checkedText : await answer.text();
    if (row.prismParses) {
      // Prism reads the body before it proxies it: the service never sees it.
      assert.equal(answer.status, status, `${name}: ${text}`);
      continue;
    }
    assert.ok(answer.headers.get("x-request-id"), `${name}: answered by Prism: ${text}`);
    assert.equal(answer.status, status, `${name}: ${text}`);
    assert.equal(answer.headers.get("content-type"), "application/problem+json", name);
    const problem = JSON.parse(text);
    assert.equal(problem.type, `urn:nfpa:problem:${type}`, `${name}: ${text}`);
    if (pointer) assert.equal(problem.pointer, pointer, `${name}: ${text}`);
    // The request is bad, and Prism may say so; the answer must be as the document says.
    const violations = JSON.parse(answer.headers.get("sl-violations") ?? "[]");
    const inAnswer = violations.filter((v) => v.location?.[0] !== "request");
    assert.deepEqual(inAnswer, [], `${name}: the answer flagged`);
  }
});

// The demo service behind Prism's proxy (@stoplight/prism-cli), which holds every request and
// every answer against the service's own /v1/openapi.json. Both roads of a front end (a
// registration: asked about, sent again as answered, read back; EDI invoices: listed, taken over
// into a new request, read back, deleted, listed again) go through a proxy started with --errors,
// where any violation is an error: each call must be the service's own answer (X-Request-Id),
// 200, and carry no sl-violations header. A table of bad requests (an unknown path, a verb the
// path does not serve, a text/plain body, a body past --max-body) goes through a proxy that lets
// them pass: the service's refusal must be the status the table says, and Prism must find nothing
// wrong with the answer (which it checks where the document has the operation: a route the
// document does not have, the first three, has no answer to hold against it).
//   BASE=http://127.0.0.1:PORT SCRATCH=DIR node --test prism_proxy.mjs
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { here, prismProxies } from "./web_checks.mjs";

const base = process.env.BASE;
const scratch = process.env.SCRATCH;
const proxies = prismProxies("/v1/openapi.json", base, scratch);

let strict;
let lenient;
before(async () => {
  [strict, lenient] = await proxies.strictAndLenient();
});
after(() => proxies.stop());

// A call through the strict proxy: the service's own answer, 200, nothing flagged.
async function call(method, body) {
  const answer = await fetch(`${strict}/v1/methods/${method}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ invntBase_dados: "SQLSERVER", invntUsuario_internet_id: 7, ...body }),
  });
  const text = await answer.text();
  assert.equal(answer.headers.get("sl-violations"), null, `${method}: flagged: ${text}`);
  assert.ok(answer.headers.get("x-request-id"), `${method}: answered by Prism: ${text}`);
  assert.equal(answer.status, 200, `${method}: ${text}`);
  return JSON.parse(text);
}

test("a registration through Prism, nothing flagged", async () => {
  const declaration = JSON.parse(
    readFileSync(join(here, "..", "..", "tools", "nfpa", "examples", "declaration.json"), "utf8"),
  );
  const asked = await call("gGrava_NF_PA", declaration);
  assert.equal(asked.result, 10);
  const stored = await call("gGrava_NF_PA", asked.params);
  assert.equal(stored.result, 0);
  const read = await call("gConsulta_NF_PA", {
    INvntSolicit_Embarque_Container_ID: stored.params.IOvntSolicit_Embarque_Container_ID,
    IOvntEmbarcador_id: stored.params.INvntEmbarcador_ID,
    IOvntEND_EMBARCADOR_ID: stored.params.INvntEND_EMBARCADOR_ID,
    IOvntDestinatario_id: 2,
    IOvntEND_DESTINATARIO_ID: 2,
  });
  assert.equal(read.result, 0);
  assert.deepEqual(
    read.params.OUTmtzNota_Fiscal[1].filter((n) => typeof n === "string"),
    ["NF-8001", "NF-8002", "NF-8003"],
  );
});

test("EDI invoices taken over and deleted through Prism, nothing flagged", async () => {
  const shipment = {
    INvntOrdem_Servico_ID: 1,
    INvntBooking_ID: 1,
    INvntVIAGEM_NAVIO_ID: 1,
    INvntTab_Tipo_Container_ID: 1,
    INvntTara: "2200",
    INvntLacre1: "CM7000001",
    INvntEmbarcador_ID: 1,
    INvntIE_Emb: "110042490114",
  };
  const listing = { ...shipment, INvntNum_Container: "TCLU9876543" };
  const listed = await call("gConsulta_NF_PA_EDI", listing);
  assert.equal(listed.result, 0);
  const columns = listed.params.OUTmtzNota_EDI;
  assert.deepEqual(columns[1], ["000140", "000141"]);

  const taken = await call("gGrava_NF_PA_EDI", {
    ...shipment,
    INvntSolicit_Embarque_Container_ID: "",
    INvntFlag_Redespachar: "N",
    INvntEND_EMBARCADOR_ID: 1,
    INvntContainer_ID: listed.params.OUTvntCONTAINER_ID,
    INarrFlag_Selecionado: columns[0].map(() => "S"),
    INarrNOTA_FISCAL_ID: columns[0],
    INarrNota_Fiscal: columns[1],
    INarrDestinatario_ID: columns[4],
    INarrEND_DESTINATARIO_ID: columns[5],
    INarrIE_Destinatario: columns[6],
    INarrVal_Declarado: columns[9],
    INarrPeso_Bruto: columns[10],
    INarrNum_Volumes: columns[11],
    INarrVolume: columns[12],
  });
  assert.equal(taken.result, 0);
  const request = taken.params.INvntSolicit_Embarque_Container_ID;

  const read = await call("gConsulta_NF_PA", {
    INvntSolicit_Embarque_Container_ID: request,
    IOvntEmbarcador_id: 1,
    IOvntEND_EMBARCADOR_ID: 1,
    IOvntDestinatario_id: 2,
    IOvntEND_DESTINATARIO_ID: 2,
  });
  assert.equal(read.result, 0);
  assert.deepEqual(
    read.params.OUTmtzNota_Fiscal[1].filter((n) => typeof n === "string"),
    ["000140"],
  );
  const deleted = await call("gExclui_NF_PA", {
    INvntSolicit_Embarque_Container_ID: request,
    INmtzNotas_Fiscais: read.params.OUTmtzNota_Fiscal,
  });
  assert.equal(deleted.result, 0);
  const deletedAll = await call("gExclui_NF_Todas_PA", {
    INvntSolicit_Embarque_Container_ID: request,
  });
  assert.equal(deletedAll.result, 0);
  const relisted = await call("gConsulta_NF_PA_EDI", {
    ...listing,
    IOvntSolicit_Embarque_Container_ID: request,
  });
  assert.equal(relisted.result, 0);
  assert.deepEqual(relisted.params.OUTmtzNota_EDI[1], ["000140", "000141"]);
});

const json = { "Content-Type": "application/json" };
const badRequests = [
  { name: "an unknown path", method: "GET", path: "/v1/nope", status: 404 },
  { name: "a verb the path does not serve", method: "DELETE", path: "/v1/methods/gGrava_NF_PA",
    status: 405 },
  { name: "a verb the document does not serve", method: "PUT", path: "/v1/openapi.json",
    status: 405 },
  { name: "a text/plain body", method: "POST", path: "/v1/methods/gConsulta_NF_PA",
    headers: { "Content-Type": "text/plain" }, body: "{}", status: 415 },
  { name: "a body past --max-body", method: "POST", path: "/v1/methods/gConsulta_NF_PA",
    headers: json, body: JSON.stringify({ INvntLacre1: "x".repeat(70000) }), status: 413 },
];

test("bad requests through Prism: refused as the document describes", async () => {
  for (const { name, method, path, headers, body, status } of badRequests) {
    const answer = await fetch(`${lenient}${path}`, { method, headers, body });
    const text = await answer.text();
    assert.ok(answer.headers.get("x-request-id"), `${name}: answered by Prism: ${text}`);
    assert.equal(answer.status, status, `${name}: ${text}`);
    // The request is bad, and Prism may say so; the answer must be as the document says.
    const violations = JSON.parse(answer.headers.get("sl-violations") ?? "[]");
    const inAnswer = violations.filter((v) => v.location?.[0] !== "request");
    assert.deepEqual(inAnswer, [], `${name}: the answer flagged`);
  }
});

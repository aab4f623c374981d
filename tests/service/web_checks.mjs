// What the checks of a service's OpenAPI document share, whichever version of the API they hold
// the service to: a TypeScript client generated from the document, compiled and run
// (typescript_client*.mjs), ajv holding answers against the document's schemas, Prism's proxy in
// front of the service (prism_proxy*.mjs). The npm packages are tests/service/web's.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const here = dirname(fileURLToPath(import.meta.url));
const modules = join(here, "web", "node_modules");
const require = createRequire(join(here, "web", "package.json"));
const Ajv2020 = require("ajv/dist/2020.js").default;
const addFormats = require("ajv-formats").default;

// ---- The document's schemas -------------------------------------------------------------------

// A check of values against the document's schemas: check(schema, value, what) fails with ajv's
// errors when the value does not fit. A schema is a document's own (its references into the
// document's components) or a "#/components/..." reference. Strict, ajv refuses a keyword it
// does not know (the document's formats are checked, OpenAPI's `example` allowed); not strict,
// it passes over what it does not know.
export function schemasOf(doc, { strict = true } = {}) {
  const ajv = new Ajv2020({ strict, allErrors: true });
  if (strict) {
    addFormats(ajv);
    ajv.addKeyword("example");
    ajv.addKeyword("components");
  }
  ajv.addSchema({ $id: "doc", components: doc.components });
  const compiled = new Map();
  const validatorOf = (schema) => {
    const text = JSON.stringify(schema);
    if (!compiled.has(text))
      compiled.set(
        text,
        typeof schema.$ref === "string" && Object.keys(schema).length === 1
          ? ajv.getSchema(`doc${schema.$ref}`)
          : ajv.compile(JSON.parse(text.replaceAll('"#/components/', '"doc#/components/'))),
      );
    return compiled.get(text);
  };
  return {
    fits: (schema, value) => validatorOf(schema)(value),
    check(schema, value, what) {
      const valid = validatorOf(schema);
      assert.ok(valid(value), `${what}: ${JSON.stringify(valid.errors, null, 1)}`);
    },
  };
}

// ---- A TypeScript client ----------------------------------------------------------------------

// A client's working folder, SCRATCH/NAME, made empty, its packages the web checks' (its imports
// and tsc's type lookups find them there): generates the types of a document, compiles a client
// against them and runs it.
export function typescriptClient(scratch, name) {
  const folder = join(scratch, name);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  symlinkSync(modules, join(folder, "node_modules"), "dir");

  // A tool's run in the folder; its output shown when it fails.
  const run = (tool, args) => {
    try {
      return execFileSync(tool, args, { cwd: folder, encoding: "utf8", stdio: "pipe" });
    } catch (e) {
      assert.fail(`${tool} ${args.join(" ")} failed (${e.status}):\n${e.stdout}${e.stderr}`);
    }
  };

  return {
    folder,
    // The document at BASE + PATH, its types written by openapi-typescript to TYPES (.d.ts); the
    // types without their comments, which quote the descriptions ("in any case"), are returned
    // for the caller to look into, none of them `any`. Returns [doc, types].
    async generate(base, path, types) {
      const answer = await fetch(`${base}${path}`);
      assert.equal(answer.status, 200);
      const doc = await answer.json();
      writeFileSync(join(folder, "openapi.json"), JSON.stringify(doc));
      run(join(modules, ".bin", "openapi-typescript"), ["openapi.json", "-o", types]);
      const text = readFileSync(join(folder, types), "utf8")
        .replace(/\/\*[\s\S]*?\*\//g, "")
        .replace(/\/\/.*$/gm, "");
      assert.doesNotMatch(text, /\bany\b/);
      return [doc, text];
    },
    // SOURCE (a .mts file) copied into the folder, with the type checks it imports beside it
    // (type_checks.mts), and compiled by tsc --strict with TYPES, into out/.
    compile(source, types) {
      const file = source.split("/").pop();
      copyFileSync(source, join(folder, file));
      copyFileSync(join(dirname(source), "type_checks.mts"), join(folder, "type_checks.mts"));
      run(join(modules, ".bin", "tsc"), [
        "--strict",
        "--noEmitOnError",
        "--module",
        "nodenext",
        "--moduleResolution",
        "nodenext",
        "--target",
        "es2022",
        "--outDir",
        "out",
        file,
        types,
      ]);
    },
    // The compiled client run with ARGS: the JSON lines it prints.
    steps(compiled, args) {
      return run(process.execPath, [join("out", compiled), ...args])
        .trim()
        .split("\n")
        .map((line) => JSON.parse(line));
    },
  };
}

// ---- Prism's proxy ----------------------------------------------------------------------------

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Prism proxies in front of the service at BASE, holding its requests and answers against the
// service's own description at PATH ("/v2/openapi.json"), kept in LOGS/openapi.json:
// start(name, options) gives a proxy's address once it listens; strictAndLenient() fetches the
// description and starts two, one with --errors (any violation is an error) and one that lets
// every request pass; stop() ends them all and keeps each one's output in LOGS/prism-NAME.log.
export function prismProxies(path, base, logs) {
  const prism = join(modules, ".bin", "prism");
  const document = join(logs, "openapi.json");
  const proxies = [];
  return {
    async strictAndLenient() {
      const answer = await fetch(`${base}${path}`);
      assert.equal(answer.status, 200);
      writeFileSync(document, await answer.text());
      return Promise.all([this.start("errors", ["--errors"]), this.start("lenient", [])]);
    },
    async start(name, options) {
      const port = await freePort();
      const child = spawn(
        prism,
        ["proxy", document, base, "--host", "127.0.0.1", "--port", String(port), ...options],
        { stdio: ["ignore", "pipe", "pipe"] },
      );
      const proxy = { name, child, output: "" };
      proxies.push(proxy);
      await new Promise((resolve, reject) => {
        const read = (chunk) => {
          proxy.output += chunk;
          if (proxy.output.includes("Prism is listening on")) resolve();
        };
        child.stdout.on("data", read);
        child.stderr.on("data", read);
        child.on("exit", (code) =>
          reject(new Error(`prism ${name} ended (${code}):\n${proxy.output}`)),
        );
      });
      return `http://127.0.0.1:${port}`;
    },
    stop() {
      for (const { name, child, output } of proxies) {
        child.kill();
        writeFileSync(join(logs, `prism-${name}.log`), output);
      }
    },
  };
}

#!/usr/bin/env python3
"""libnfpa from Python with ctypes: a registration read back, then the example declaration
registered, and read back as a document through the /v2 routes.

    nfpa init --db demo.db --demo
    python3 nfpa.py "Provider=SQLite;Data Source=demo.db" declaration.json [--library PATH]

declaration.json is tools/nfpa/examples/declaration.json (or the one the package installs).
Without --library the system's libnfpa.so.1 is loaded. Ends with 0 when every call did what it
should.
"""
import argparse
import ctypes
import json
import sys

NFPA_OK = 0


class NfpaError(Exception):
    """A call the library refused: its return code and message."""

    def __init__(self, code, message):
        super().__init__(f"code {code}: {message}")
        self.code = code


class Nfpa:
    """One connection of the library. Its methods take and give Python values as JSON does."""

    def __init__(self, connection_string, library="libnfpa.so.1"):
        self._lib = lib = ctypes.CDLL(library)
        # Strings the library returns stay c_void_p, so that nfpa_free gets them back unchanged.
        out = ctypes.POINTER(ctypes.c_void_p)
        lib.nfpa_open.argtypes = [ctypes.c_char_p, out, out]
        lib.nfpa_call.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, out, out]
        lib.nfpa_route.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
                                   ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int),
                                   out, out, out]
        lib.nfpa_set_decimal_separator.argtypes = [ctypes.c_char, out]
        lib.nfpa_close.argtypes = [ctypes.c_void_p]
        lib.nfpa_free.argtypes = [ctypes.c_void_p]
        lib.nfpa_version.restype = ctypes.c_char_p
        self._handle = ctypes.c_void_p()
        self._check(lambda err: lib.nfpa_open(connection_string.encode(),
                                              ctypes.byref(self._handle), err))

    def version(self):
        return self._lib.nfpa_version().decode()

    def set_decimal_separator(self, separator):
        self._check(lambda err: self._lib.nfpa_set_decimal_separator(separator.encode(), err))

    def call(self, method, params):
        """The method's output, {"result": N, "params": {...}}, as a dict."""
        output = ctypes.c_void_p()
        self._check(lambda err: self._lib.nfpa_call(self._handle, method.encode(),
                                                    json.dumps(params).encode(),
                                                    ctypes.byref(output), err))
        return json.loads(self._take(output))

    def route(self, verb, target, body=None, headers=None):
        """A /v2 request answered as the HTTP service answers it: (status, document, headers)."""
        status = ctypes.c_int()
        answer = ctypes.c_void_p()
        names = ctypes.c_void_p()
        self._check(lambda err: self._lib.nfpa_route(
            self._handle, verb.encode(), target.encode(),
            json.dumps(headers).encode() if headers else None,
            json.dumps(body).encode() if body is not None else None,
            ctypes.byref(status), ctypes.byref(answer), ctypes.byref(names), err))
        text = self._take(answer)
        return status.value, json.loads(text) if text else None, json.loads(self._take(names))

    def close(self):
        self._lib.nfpa_close(self._handle)
        self._handle = ctypes.c_void_p()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _take(self, pointer):
        text = ctypes.string_at(pointer.value).decode()
        self._lib.nfpa_free(pointer)
        return text

    def _check(self, run):
        err = ctypes.c_void_p()
        code = run(ctypes.byref(err))
        if code != NFPA_OK:
            raise NfpaError(code, self._take(err) if err.value else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("connection_string")
    parser.add_argument("declaration")
    parser.add_argument("--library", default="libnfpa.so.1")
    args = parser.parse_args()

    context = {"invntBase_dados": "SQLSERVER", "invntUsuario_internet_id": 7}
    ok = True
    with Nfpa(args.connection_string, args.library) as db:
        print("libnfpa", db.version())

        # Reading: the demo registration of request 1.
        read = db.call("gConsulta_NF_PA", {**context,
                                           "INvntSolicit_Embarque_Container_ID": 1,
                                           "IOvntEmbarcador_id": 1,
                                           "IOvntEND_EMBARCADOR_ID": 1,
                                           "IOvntDestinatario_id": 2,
                                           "IOvntEND_DESTINATARIO_ID": 2})
        print("gConsulta_NF_PA:", read["result"], read["params"]["OUTvntNum_container"])
        ok &= read["result"] == 0

        # Registration: the declaration writes its decimals with a comma. The component asks
        # first to confirm the values of an invoice (result 10, the question in outvntMsg_Ret);
        # the output sent back as it is, with the confirmation set in it, registers it.
        db.set_decimal_separator(",")
        with open(args.declaration, encoding="utf-8") as f:
            declaration = json.load(f)
        asked = db.call("gGrava_NF_PA", {**context, **declaration})
        print("gGrava_NF_PA:", asked["result"], asked["params"]["outvntMsg_Ret"])
        ok &= asked["result"] == 10
        stored = db.call("gGrava_NF_PA", asked)
        print("gGrava_NF_PA:", stored["result"], "request",
              stored["params"]["IOvntSolicit_Embarque_Container_ID"])
        ok &= stored["result"] == 0

        # The same declaration as a document, read back through the /v2 routes, which answer
        # as the HTTP service does: no HTTP, the handle's own connection.
        request = stored["params"]["IOvntSolicit_Embarque_Container_ID"]
        status, document, _ = db.route(
            "GET", f"/v2/shipment-requests/{request}/declaration?recipientId=2",
            headers={"X-User-Id": "7"})
        print("GET /v2/.../declaration:", status, document["container"]["number"],
              len(document["invoices"]), "invoices")
        ok &= status == 200 and len(document["invoices"]) == 3
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

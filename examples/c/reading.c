/* libnfpa from C: a registration read back, then the example declaration registered.

     cc -std=c99 reading.c -lnfpa -o reading
     nfpa init --db demo.db --demo
     ./reading "Provider=SQLite;Data Source=demo.db" declaration.json

   declaration.json is tools/nfpa/examples/declaration.json (or the one the package installs).
   Each call prints the method's output; the program ends with 0 when every call did what it
   should. */
#include <nfpa/nfpa.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The result code in a call's output, {"result": N, "params": {...}}; -1 if none. */
static int result_of(const char* output) {
  const char* at = strstr(output, "\"result\":");
  return at ? atoi(at + strlen("\"result\":")) : -1;
}

/* Calls `method`; prints its output and answers its result code, or -1 when the call itself
   failed (said on stderr). *output is the caller's to free with nfpa_free. */
static int call(nfpa_connection_t* db, const char* method, const char* params, char** output) {
  char* err = NULL;
  int rc = nfpa_call(db, method, params, output, &err);
  if (rc != NFPA_OK) {
    fprintf(stderr, "%s: code %d: %s\n", method, rc, err);
    nfpa_free(err);
    return -1;
  }
  printf("%s: %s", method, *output);
  return result_of(*output);
}

/* The whole text of a file, or NULL. */
static char* read_file(const char* path) {
  FILE* f = fopen(path, "rb");
  char* text = NULL;
  long size;
  if (!f) return NULL;
  if (fseek(f, 0, SEEK_END) == 0 && (size = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0 &&
      (text = malloc((size_t)size + 1)) != NULL) {
    size_t got = fread(text, 1, (size_t)size, f);
    text[got] = '\0';
  }
  fclose(f);
  return text;
}

int main(int argc, char** argv) {
  nfpa_connection_t* db = NULL;
  char* err = NULL;
  char* output = NULL;
  char* declaration;
  char* params;
  const char* context = "{\"invntBase_dados\": \"SQLSERVER\", \"invntUsuario_internet_id\": 7, ";
  int ok = 1;

  if (argc != 3) {
    fprintf(stderr, "usage: %s CONNECTION_STRING DECLARATION_JSON\n", argv[0]);
    return 2;
  }
  printf("libnfpa %s\n", nfpa_version());
  if (nfpa_open(argv[1], &db, &err) != NFPA_OK) {
    fprintf(stderr, "cannot open: %s\n", err);
    nfpa_free(err);
    return 1;
  }

  /* Reading: the demo registration of request 1. */
  ok &= call(db, "gConsulta_NF_PA",
             "{\"invntUsuario_internet_id\": 7, \"INvntSolicit_Embarque_Container_ID\": 1,"
             " \"IOvntEmbarcador_id\": 1, \"IOvntEND_EMBARCADOR_ID\": 1,"
             " \"IOvntDestinatario_id\": 2, \"IOvntEND_DESTINATARIO_ID\": 2}",
             &output) == 0;
  nfpa_free(output);

  /* Registration: the declaration writes its decimals with a comma. The component asks first
     to confirm the values of an invoice (result 10, the question in outvntMsg_Ret); the output
     sent back as it is, with the confirmation the component set in it, registers it. */
  declaration = read_file(argv[2]);
  if (!declaration || !strchr(declaration, '{')) {
    fprintf(stderr, "cannot read %s\n", argv[2]);
    nfpa_close(db);
    return 1;
  }
  params = malloc(strlen(context) + strlen(declaration) + 1);
  strcpy(params, context);
  strcat(params, strchr(declaration, '{') + 1); /* the dialect and user, then the declaration */
  nfpa_set_decimal_separator(',', NULL);
  ok &= call(db, "gGrava_NF_PA", params, &output) == 10;
  if (output) {
    char* confirmed = NULL;
    ok &= call(db, "gGrava_NF_PA", output, &confirmed) == 0;
    nfpa_free(confirmed);
  }
  nfpa_free(output);
  free(params);
  free(declaration);

  nfpa_close(db);
  return ok ? 0 : 1;
}

-- Reference database of the NFPA component (invoice declaration at the advanced post).
--
-- Tables of the terminal system that the SP_512_* procedures read and write:
-- parties and addresses, ports and voyages, containers, commercial proposals and
-- bookings, service orders, container shipment requests and fractional-cargo
-- schedulings, the recipients' transport documents with their invoices, goods
-- items and vehicle items, the invoices received by EDI, plus the system tables
-- (parameters, error log, the stored procedures themselves, the working
-- table in which the writing procedures keep a refusal during a call, and the
-- HTTP service's idempotency keys).
--
-- Conventions
--   * Every table has an INTEGER PRIMARY KEY that the database assigns
--     (in a server edition: an identity/serial column).
--   * Flags are 'S' (sim) / 'N' (nao).
--   * Dates are written by the procedures with GETDATE(), local time,
--     'YYYY-MM-DD HH:MM:SS'.
--   * USUARIO_INTERNET_ID columns record the internet user that wrote the row;
--     they carry no foreign key, so that writing or logging never fails
--     because of an unknown user.
--   * Values typed by the user (state registrations, re-dispatch flag ...) are
--     stored as the procedures received them - only flags the system itself
--     sets carry CHECK constraints.
--   * Foreign keys declare ON DELETE CASCADE where a row only exists for its
--     parent (items of an invoice, links of a transport document). The
--     deletion procedures still delete children explicitly, so they work
--     whether or not the connection enforces foreign keys.
--   * Column types are written in portable SQL (INTEGER, BIGINT, NUMERIC,
--     VARCHAR, CHAR, TIMESTAMP, TEXT) so that the same file also describes
--     the server edition.

------------------------------------------------------------------------------
-- System tables
------------------------------------------------------------------------------

-- Switches and values of the system, one text per numeric identifier.
--   2112  recipient-quantity switch: 'S' makes the registration ask whether one
--         more shipper/recipient pair may go into the container.
--   3076  minimum number of rows of the invoice matrix handed to the front end.
--   23023 read by the consistency of the registration header - it must exist.
CREATE TABLE TAB_PARAMETRO_SISTEMA (
    TAB_PARAMETRO_SISTEMA_ID INTEGER PRIMARY KEY,
    PARAMETRO                TEXT
);

INSERT INTO TAB_PARAMETRO_SISTEMA (TAB_PARAMETRO_SISTEMA_ID, PARAMETRO) VALUES (2112, 'S');
INSERT INTO TAB_PARAMETRO_SISTEMA (TAB_PARAMETRO_SISTEMA_ID, PARAMETRO) VALUES (3076, '10');
INSERT INTO TAB_PARAMETRO_SISTEMA (TAB_PARAMETRO_SISTEMA_ID, PARAMETRO) VALUES (23023, 'S');

-- Kinds of logged message (1 = technical error, the kind the component writes).
CREATE TABLE TAB_TIPO_MSG (
    TAB_TIPO_MSG_ID INTEGER PRIMARY KEY,
    DESC_TIPO_MSG   VARCHAR(40) NOT NULL
);

INSERT INTO TAB_TIPO_MSG (TAB_TIPO_MSG_ID, DESC_TIPO_MSG) VALUES (1, 'Erro');
INSERT INTO TAB_TIPO_MSG (TAB_TIPO_MSG_ID, DESC_TIPO_MSG) VALUES (2, 'Aviso');
INSERT INTO TAB_TIPO_MSG (TAB_TIPO_MSG_ID, DESC_TIPO_MSG) VALUES (3, 'Informação');

-- Error log: one row per failure, the text cut into five pieces of 255
-- characters. No constraints besides the key: a log row must always be
-- accepted (type or user may be null, DATA_LOG may be a fixed date text).
CREATE TABLE LOG_MSG (
    LOG_MSG_ID          INTEGER PRIMARY KEY,
    TAB_TIPO_MSG_ID     INTEGER,
    USUARIO_INTERNET_ID INTEGER,
    DATA_LOG            TIMESTAMP,
    MSG01               VARCHAR(255),
    MSG02               VARCHAR(255),
    MSG03               VARCHAR(255),
    MSG04               VARCHAR(255),
    MSG05               VARCHAR(255)
);

-- Stored procedures of the embedded engine: NAME is called with
-- EXEC/EXECUTE, PARAMETERS lists the parameter names in call order
-- separated by ", ", BODY holds the SQL statements (named parameters :name).
CREATE TABLE STORED_PROCEDURES (
    NAME       TEXT PRIMARY KEY COLLATE NOCASE,
    PARAMETERS TEXT NOT NULL DEFAULT '',
    BODY       TEXT NOT NULL
);

-- Refusal of a writing procedure, kept for the length of one call. The
-- procedure bodies have no variables, so a procedure that must decide before
-- it writes and answer after it writes does this: its first statement stores
-- its refusal here (status and message for the user), when there is one; its
-- writes run only while no row of its own name is here; its answer reads the
-- row back; its last statement deletes it. The call runs inside one
-- savepoint (one transaction in the server edition), so no row is ever
-- committed and concurrent calls never see each other's row.
CREATE TABLE RECUSA_PROCEDURE (
    RECUSA_PROCEDURE_ID INTEGER PRIMARY KEY,
    NOME_PROCEDURE      VARCHAR(60)  NOT NULL,
    RETORNO             INTEGER      NOT NULL,
    MSG_RET             VARCHAR(255) NOT NULL
);

-- The answers of the HTTP service's writing requests that carried an
-- Idempotency-Key header, kept under the key until EXPIRES_AT, so that the
-- same request sent again is answered the same without running again
-- (src/host/idempotency.h, which also creates the table in a database built
-- before it existed). FINGERPRINT is the SHA-256 of the request (verb, path,
-- body) in hex; STATUS is the answer's HTTP status, 0 while the key is claimed
-- by a request that has not answered yet; CREATED_AT and EXPIRES_AT are Unix
-- seconds. The procedures never touch it.
CREATE TABLE IDEMPOTENCY_KEY (
    KEY_TEXT     VARCHAR(255)  PRIMARY KEY,
    FINGERPRINT  VARCHAR(64)   NOT NULL,
    STATUS       INTEGER       NOT NULL,
    CONTENT_TYPE VARCHAR(100),
    LOCATION     VARCHAR(1000),
    BODY         TEXT,
    CREATED_AT   BIGINT        NOT NULL,
    EXPIRES_AT   BIGINT        NOT NULL
);

CREATE INDEX IX_IDEMPOTENCY_KEY_EXPIRES ON IDEMPOTENCY_KEY (EXPIRES_AT);

------------------------------------------------------------------------------
-- Places
------------------------------------------------------------------------------

-- Ports (COD_PORTO: UN/LOCODE, e.g. BRSSZ).
CREATE TABLE PORTO (
    PORTO_ID   INTEGER PRIMARY KEY,
    COD_PORTO  VARCHAR(5)  NOT NULL UNIQUE,
    NOME_PORTO VARCHAR(60) NOT NULL,
    UF         CHAR(2)
);

-- Municipalities. PORTO_ID is the port that serves the municipality - it gives
-- the destination port of fractional cargo when the scheduling names none.
CREATE TABLE MUNICIPIO (
    MUNICIPIO_ID   INTEGER PRIMARY KEY,
    NOME_MUNICIPIO VARCHAR(60) NOT NULL,
    UF             CHAR(2)     NOT NULL,
    COD_IBGE       VARCHAR(7),
    PORTO_ID       INTEGER REFERENCES PORTO (PORTO_ID)
);

------------------------------------------------------------------------------
-- Parties
------------------------------------------------------------------------------

-- Shippers (embarcador/remetente), recipients (destinatario), consignees and
-- customers. INDICATIVO_PF_PJ: 'PF' natural person (CPF, RG), 'PJ' legal
-- person (CNPJ in PJ_CGC, state registration in PJ_INSCR_ESTADUAL).
-- Tax numbers are kept as digits only, without points or hyphens.
CREATE TABLE PESSOA (
    PESSOA_ID           INTEGER PRIMARY KEY,
    NOME                VARCHAR(40) NOT NULL,
    INDICATIVO_PF_PJ    CHAR(2)     NOT NULL CHECK (INDICATIVO_PF_PJ IN ('PF', 'PJ')),
    PF_CPF              VARCHAR(11),
    PF_RG               VARCHAR(20),
    PJ_CGC              VARCHAR(14),
    PJ_INSCR_ESTADUAL   VARCHAR(20),
    USUARIO_INTERNET_ID INTEGER,
    DATA_INCLUSAO       TIMESTAMP,
    CHECK (INDICATIVO_PF_PJ <> 'PF' OR PF_CPF IS NOT NULL),
    CHECK (INDICATIVO_PF_PJ <> 'PJ' OR PJ_CGC IS NOT NULL)
);

CREATE INDEX IX_PESSOA_PF_CPF ON PESSOA (PF_CPF);
CREATE INDEX IX_PESSOA_PJ_CGC ON PESSOA (PJ_CGC);

-- Addresses of a party - invoices and transport documents name parties
-- through one of their addresses.
CREATE TABLE ENDERECO_PESSOA (
    ENDERECO_PESSOA_ID  INTEGER PRIMARY KEY,
    PESSOA_ID           INTEGER     NOT NULL REFERENCES PESSOA (PESSOA_ID),
    ENDERECO            VARCHAR(45) NOT NULL,
    MUNICIPIO_ID        INTEGER     NOT NULL REFERENCES MUNICIPIO (MUNICIPIO_ID),
    CEP                 VARCHAR(8),
    USUARIO_INTERNET_ID INTEGER,
    DATA_INCLUSAO       TIMESTAMP
);

CREATE INDEX IX_ENDERECO_PESSOA_PESSOA ON ENDERECO_PESSOA (PESSOA_ID);

------------------------------------------------------------------------------
-- Ships and containers
------------------------------------------------------------------------------

CREATE TABLE NAVIO (
    NAVIO_ID   INTEGER PRIMARY KEY,
    NOME_NAVIO VARCHAR(40) NOT NULL,
    COD_IMO    VARCHAR(10)
);

-- A voyage of a ship - DESC_VIAGEM_NAVIO is the text the screens show.
CREATE TABLE VIAGEM_NAVIO (
    VIAGEM_NAVIO_ID     INTEGER PRIMARY KEY,
    NAVIO_ID            INTEGER     NOT NULL REFERENCES NAVIO (NAVIO_ID),
    NUM_VIAGEM          VARCHAR(10) NOT NULL,
    DESC_VIAGEM_NAVIO   VARCHAR(60) NOT NULL,
    PORTO_ORIGEM_ID     INTEGER REFERENCES PORTO (PORTO_ID),
    PORTO_DESTINO_ID    INTEGER REFERENCES PORTO (PORTO_ID),
    DATA_PREVISTA_SAIDA TIMESTAMP,
    DATA_DEADLINE       TIMESTAMP
);

-- Container types (COD_ISO: ISO 6346 size/type code, e.g. 22G1).
CREATE TABLE TAB_TIPO_CONTAINER (
    TAB_TIPO_CONTAINER_ID INTEGER PRIMARY KEY,
    COD_ISO               VARCHAR(4),
    DESC_TIPO_CONTAINER   VARCHAR(40) NOT NULL,
    TARA_PADRAO           NUMERIC(15,2)
);

-- Containers known to the terminal, one row per number. The seals belong to
-- each shipment and are kept on SOLICIT_EMBARQUE_CONTAINER.
CREATE TABLE CONTAINER (
    CONTAINER_ID          INTEGER PRIMARY KEY,
    NUM_CONTAINER         VARCHAR(20) NOT NULL UNIQUE,
    TAB_TIPO_CONTAINER_ID INTEGER REFERENCES TAB_TIPO_CONTAINER (TAB_TIPO_CONTAINER_ID),
    TARA                  NUMERIC(15,2),
    USUARIO_INTERNET_ID   INTEGER,
    DATA_INCLUSAO         TIMESTAMP,
    DATA_ALTERACAO        TIMESTAMP
);

-- The procedures find a container by its number trimmed and in capitals, as
-- a user may type it: the index on that expression serves them.
CREATE INDEX IX_CONTAINER_NUMERO ON CONTAINER ((UPPER(TRIM(NUM_CONTAINER))));

------------------------------------------------------------------------------
-- Commercial proposals and bookings
------------------------------------------------------------------------------

-- Transport modal of a proposal. 2 and 3 start at the shipper's door, so a
-- service order is compulsory for them.
CREATE TABLE TAB_TIPO_MODAL_TRANSPORTE (
    TAB_TIPO_MODAL_TRANSPORTE_ID INTEGER PRIMARY KEY,
    DESC_MODAL_TRANSPORTE        VARCHAR(40) NOT NULL
);

INSERT INTO TAB_TIPO_MODAL_TRANSPORTE (TAB_TIPO_MODAL_TRANSPORTE_ID, DESC_MODAL_TRANSPORTE) VALUES (1, 'Porto a porto');
INSERT INTO TAB_TIPO_MODAL_TRANSPORTE (TAB_TIPO_MODAL_TRANSPORTE_ID, DESC_MODAL_TRANSPORTE) VALUES (2, 'Porta a porto');
INSERT INTO TAB_TIPO_MODAL_TRANSPORTE (TAB_TIPO_MODAL_TRANSPORTE_ID, DESC_MODAL_TRANSPORTE) VALUES (3, 'Porta a porta');
INSERT INTO TAB_TIPO_MODAL_TRANSPORTE (TAB_TIPO_MODAL_TRANSPORTE_ID, DESC_MODAL_TRANSPORTE) VALUES (4, 'Porto a porta');

-- Proposal types. 94 (fractional cargo) has its volume checked against the
-- unit of charging - 95 ships goods without an invoice number.
CREATE TABLE TIPO_PROPOSTA (
    TIPO_PROPOSTA_ID   INTEGER PRIMARY KEY,
    DESC_TIPO_PROPOSTA VARCHAR(60) NOT NULL
);

INSERT INTO TIPO_PROPOSTA (TIPO_PROPOSTA_ID, DESC_TIPO_PROPOSTA) VALUES (1, 'Contêiner cheio');
INSERT INTO TIPO_PROPOSTA (TIPO_PROPOSTA_ID, DESC_TIPO_PROPOSTA) VALUES (94, 'Carga fracionada');
INSERT INTO TIPO_PROPOSTA (TIPO_PROPOSTA_ID, DESC_TIPO_PROPOSTA) VALUES (95, 'Mudança / bens sem nota fiscal');

-- Product families. 44 (personal belongings) ships without an invoice number.
CREATE TABLE FAMILIA_PRODUTO (
    FAMILIA_PRODUTO_ID   INTEGER PRIMARY KEY,
    DESC_FAMILIA_PRODUTO VARCHAR(60) NOT NULL
);

INSERT INTO FAMILIA_PRODUTO (FAMILIA_PRODUTO_ID, DESC_FAMILIA_PRODUTO) VALUES (1, 'Carga geral');
INSERT INTO FAMILIA_PRODUTO (FAMILIA_PRODUTO_ID, DESC_FAMILIA_PRODUTO) VALUES (10, 'Veículos');
INSERT INTO FAMILIA_PRODUTO (FAMILIA_PRODUTO_ID, DESC_FAMILIA_PRODUTO) VALUES (44, 'Bens pessoais e mudança');

-- Product types (the EDI invoices carry one - its description becomes the
-- kind of goods of the invoice).
CREATE TABLE TAB_TIPO_PRODUTO (
    TAB_TIPO_PRODUTO_ID INTEGER PRIMARY KEY,
    DESC_TIPO_PRODUTO   VARCHAR(60) NOT NULL,
    FAMILIA_PRODUTO_ID  INTEGER REFERENCES FAMILIA_PRODUTO (FAMILIA_PRODUTO_ID)
);

-- Unit of charging of a proposal. FLAG_CONSISTE_VOLUME = 'S' when the price
-- depends on the volume, which must then be checked.
CREATE TABLE TAB_UNIDADE_COBRANCA (
    TAB_UNIDADE_COBRANCA_ID INTEGER PRIMARY KEY,
    DESC_UNIDADE_COBRANCA   VARCHAR(40) NOT NULL,
    FLAG_CONSISTE_VOLUME    CHAR(1)     NOT NULL DEFAULT 'N' CHECK (FLAG_CONSISTE_VOLUME IN ('S', 'N'))
);

INSERT INTO TAB_UNIDADE_COBRANCA (TAB_UNIDADE_COBRANCA_ID, DESC_UNIDADE_COBRANCA, FLAG_CONSISTE_VOLUME) VALUES (1, 'Por contêiner', 'N');
INSERT INTO TAB_UNIDADE_COBRANCA (TAB_UNIDADE_COBRANCA_ID, DESC_UNIDADE_COBRANCA, FLAG_CONSISTE_VOLUME) VALUES (2, 'Por metro cúbico', 'S');
INSERT INTO TAB_UNIDADE_COBRANCA (TAB_UNIDADE_COBRANCA_ID, DESC_UNIDADE_COBRANCA, FLAG_CONSISTE_VOLUME) VALUES (3, 'Por tonelada', 'N');

-- Commercial proposal agreed with a customer - it steers the registration:
--   FLAG_CONTAINER_PROPRIO 'S': the container is the shipper's own (its number
--                               is exempt from the length and check-digit rules)
--   TAB_TIPO_MODAL_TRANSPORTE_ID, TIPO_PROPOSTA_ID, FAMILIA_PRODUTO_ID: see
--                               the tables above
--   FLAG_VEIC 'S':              every invoice must list the vehicles it carries
--   FLAG_NCM 'N':               the NCM code of invoices and items is optional
--   TAB_UNIDADE_COBRANCA_ID:    unit of charging (volume check)
--   QTDE_MAX_DESTINATARIOS:     most shipper/recipient pairs one container may
--                               carry (null: no limit)
CREATE TABLE PROPOSTA_COMERCIAL (
    PROPOSTA_COMERCIAL_ID        INTEGER PRIMARY KEY,
    NUM_PROPOSTA                 VARCHAR(20) NOT NULL,
    CLIENTE_ID                   INTEGER     NOT NULL REFERENCES PESSOA (PESSOA_ID),
    END_CLIENTE_ID               INTEGER REFERENCES ENDERECO_PESSOA (ENDERECO_PESSOA_ID),
    TIPO_PROPOSTA_ID             INTEGER REFERENCES TIPO_PROPOSTA (TIPO_PROPOSTA_ID),
    TAB_TIPO_MODAL_TRANSPORTE_ID INTEGER REFERENCES TAB_TIPO_MODAL_TRANSPORTE (TAB_TIPO_MODAL_TRANSPORTE_ID),
    FAMILIA_PRODUTO_ID           INTEGER REFERENCES FAMILIA_PRODUTO (FAMILIA_PRODUTO_ID),
    TAB_UNIDADE_COBRANCA_ID      INTEGER REFERENCES TAB_UNIDADE_COBRANCA (TAB_UNIDADE_COBRANCA_ID),
    FLAG_CONTAINER_PROPRIO       CHAR(1) NOT NULL DEFAULT 'N' CHECK (FLAG_CONTAINER_PROPRIO IN ('S', 'N')),
    FLAG_VEIC                    CHAR(1) NOT NULL DEFAULT 'N' CHECK (FLAG_VEIC IN ('S', 'N')),
    FLAG_NCM                     CHAR(1) NOT NULL DEFAULT 'S' CHECK (FLAG_NCM IN ('S', 'N')),
    QTDE_MAX_DESTINATARIOS       INTEGER,
    DATA_VALIDADE                TIMESTAMP,
    USUARIO_INTERNET_ID          INTEGER,
    DATA_INCLUSAO                TIMESTAMP
);

-- Recipients allowed by a proposal. A proposal without rows here accepts any
-- recipient - END_DESTINATARIO_ID null accepts any address of the recipient.
CREATE TABLE PROPOSTA_DESTINATARIO (
    PROPOSTA_DESTINATARIO_ID INTEGER PRIMARY KEY,
    PROPOSTA_COMERCIAL_ID    INTEGER NOT NULL REFERENCES PROPOSTA_COMERCIAL (PROPOSTA_COMERCIAL_ID) ON DELETE CASCADE,
    DESTINATARIO_ID          INTEGER NOT NULL REFERENCES PESSOA (PESSOA_ID),
    END_DESTINATARIO_ID      INTEGER REFERENCES ENDERECO_PESSOA (ENDERECO_PESSOA_ID)
);

CREATE INDEX IX_PROPOSTA_DESTINATARIO_PROP ON PROPOSTA_DESTINATARIO (PROPOSTA_COMERCIAL_ID, DESTINATARIO_ID);

-- Booking of container space under a proposal. The shipper of the booking is
-- EMBARCADOR_ID/END_EMBARCADOR_ID, or the proposal's customer when empty.
-- STATUS_BOOKING: 'A' aberto, 'F' fechado, 'C' cancelado.
CREATE TABLE BOOKING (
    BOOKING_ID            INTEGER PRIMARY KEY,
    NUM_BOOKING           VARCHAR(20) NOT NULL UNIQUE,
    PROPOSTA_COMERCIAL_ID INTEGER     NOT NULL REFERENCES PROPOSTA_COMERCIAL (PROPOSTA_COMERCIAL_ID),
    VIAGEM_NAVIO_ID       INTEGER REFERENCES VIAGEM_NAVIO (VIAGEM_NAVIO_ID),
    EMBARCADOR_ID         INTEGER REFERENCES PESSOA (PESSOA_ID),
    END_EMBARCADOR_ID     INTEGER REFERENCES ENDERECO_PESSOA (ENDERECO_PESSOA_ID),
    PORTO_ORIGEM_ID       INTEGER REFERENCES PORTO (PORTO_ID),
    PORTO_DESTINO_ID      INTEGER REFERENCES PORTO (PORTO_ID),
    TAB_TIPO_CONTAINER_ID INTEGER REFERENCES TAB_TIPO_CONTAINER (TAB_TIPO_CONTAINER_ID),
    QTDE_CONTAINER        INTEGER,
    STATUS_BOOKING        CHAR(1) NOT NULL DEFAULT 'A' CHECK (STATUS_BOOKING IN ('A', 'F', 'C')),
    USUARIO_INTERNET_ID   INTEGER,
    DATA_INCLUSAO         TIMESTAMP
);

CREATE INDEX IX_BOOKING_PROPOSTA ON BOOKING (PROPOSTA_COMERCIAL_ID);

-- Final-port data of a booking (at most one row - no row = not informed).
-- FLAG_PORTO 'S': the cargo ends at the booking's final port without
-- re-dispatch, so the container may take any number of recipients.
CREATE TABLE BOOKING_PORTO_FINAL (
    BOOKING_ID          INTEGER PRIMARY KEY REFERENCES BOOKING (BOOKING_ID) ON DELETE CASCADE,
    PORTO_FINAL_ID      INTEGER REFERENCES PORTO (PORTO_ID),
    FLAG_PORTO          CHAR(1) CHECK (FLAG_PORTO IN ('S', 'N')),
    USUARIO_INTERNET_ID INTEGER,
    DATA_INCLUSAO       TIMESTAMP
);

-- Service order (pickup / stuffing) issued for a booking.
CREATE TABLE ORDEM_SERVICO (
    ORDEM_SERVICO_ID    INTEGER PRIMARY KEY,
    NUM_OS              INTEGER NOT NULL,
    BOOKING_ID          INTEGER NOT NULL REFERENCES BOOKING (BOOKING_ID),
    DATA_EMISSAO        TIMESTAMP,
    USUARIO_INTERNET_ID INTEGER
);

CREATE INDEX IX_ORDEM_SERVICO_BOOKING ON ORDEM_SERVICO (BOOKING_ID);

------------------------------------------------------------------------------
-- Requests and schedulings
------------------------------------------------------------------------------

-- Container shipment request (solicitacao de embarque de container): one
-- container of a booking, with its tare and the three seals (shipping line,
-- Receita Federal, Ministerio da Saude). The consignee columns hold the
-- re-dispatch of the request as last registered - STATUS_NF is the invoice
-- status of the request, refreshed after each registration or deletion
-- ('S' sem notas fiscais, 'C' notas fiscais cadastradas).
CREATE TABLE SOLICIT_EMBARQUE_CONTAINER (
    SOLICIT_EMBARQUE_CONTAINER_ID INTEGER PRIMARY KEY,
    BOOKING_ID                    INTEGER NOT NULL REFERENCES BOOKING (BOOKING_ID),
    ORDEM_SERVICO_ID              INTEGER REFERENCES ORDEM_SERVICO (ORDEM_SERVICO_ID),
    VIAGEM_NAVIO_ID               INTEGER REFERENCES VIAGEM_NAVIO (VIAGEM_NAVIO_ID),
    CONTAINER_ID                  INTEGER REFERENCES CONTAINER (CONTAINER_ID),
    TARA                          NUMERIC(15,2),
    NUM_LACRE_CIA_MARITIMA        VARCHAR(20),
    NUM_LACRE_RECEITA_FEDERAL     VARCHAR(20),
    NUM_LACRE_MIN_SAUDE           VARCHAR(20),
    FLAG_REDESPACHAR              CHAR(1),
    CONSIGNATARIO_ID              INTEGER REFERENCES PESSOA (PESSOA_ID),
    END_CONSIGNATARIO_ID          INTEGER REFERENCES ENDERECO_PESSOA (ENDERECO_PESSOA_ID),
    STATUS_NF                     CHAR(1),
    USUARIO_INTERNET_ID           INTEGER,
    DATA_INCLUSAO                 TIMESTAMP,
    DATA_ALTERACAO                TIMESTAMP
);

CREATE INDEX IX_SOLICIT_EMB_CONT_BOOKING   ON SOLICIT_EMBARQUE_CONTAINER (BOOKING_ID);
CREATE INDEX IX_SOLICIT_EMB_CONT_CONTAINER ON SOLICIT_EMBARQUE_CONTAINER (CONTAINER_ID, VIAGEM_NAVIO_ID);

-- Fractional-cargo scheduling (agendamento fracionado): loose cargo delivered
-- at the advanced post. Its ports, or the port serving the recipient's
-- municipality, become the ports of the recipients' transport documents.
CREATE TABLE AGENDAMENTO_FRAC (
    AGENDAMENTO_FRAC_ID   INTEGER PRIMARY KEY,
    BOOKING_ID            INTEGER REFERENCES BOOKING (BOOKING_ID),
    PROPOSTA_COMERCIAL_ID INTEGER REFERENCES PROPOSTA_COMERCIAL (PROPOSTA_COMERCIAL_ID),
    VIAGEM_NAVIO_ID       INTEGER REFERENCES VIAGEM_NAVIO (VIAGEM_NAVIO_ID),
    PORTO_ORIGEM_ID       INTEGER REFERENCES PORTO (PORTO_ID),
    PORTO_DESTINO_ID      INTEGER REFERENCES PORTO (PORTO_ID),
    DATA_AGENDAMENTO      TIMESTAMP,
    FLAG_REDESPACHAR      CHAR(1),
    CONSIGNATARIO_ID      INTEGER REFERENCES PESSOA (PESSOA_ID),
    END_CONSIGNATARIO_ID  INTEGER REFERENCES ENDERECO_PESSOA (ENDERECO_PESSOA_ID),
    STATUS_NF             CHAR(1),
    USUARIO_INTERNET_ID   INTEGER,
    DATA_INCLUSAO         TIMESTAMP,
    DATA_ALTERACAO        TIMESTAMP
);

------------------------------------------------------------------------------
-- Transport documents and invoices
------------------------------------------------------------------------------

-- NCM codes (Mercosur nomenclature) as the front end resolves the 4 typed
-- digits.
CREATE TABLE NCM (
    NCM_ID   INTEGER PRIMARY KEY,
    COD_NCM  VARCHAR(10) NOT NULL UNIQUE,
    DESC_NCM VARCHAR(200)
);

-- Recipient's transport document: one per invoice registered for a
-- shipper/recipient pair. It carries the pair (through the parties'
-- addresses, with the state registrations as typed), the booking, the
-- re-dispatch with its consignee, the ports of fractional cargo, the totals
-- of its invoices and the CTAC issued for it. Once FLAG_CTAC_EMITIDO is 'S'
-- the invoices of the request may no longer change.
-- DOCTO_TRANSP_PAI_ID: the document this one was split from, if any.
-- FLAG_EDI 'S': created by taking over EDI invoices.
CREATE TABLE DOCTO_TRANSPORTE (
    DOCTO_TRANSPORTE_ID    INTEGER PRIMARY KEY,
    BOOKING_ID             INTEGER REFERENCES BOOKING (BOOKING_ID),
    END_REMETENTE_ID       INTEGER NOT NULL REFERENCES ENDERECO_PESSOA (ENDERECO_PESSOA_ID),
    IE_REMETENTE           VARCHAR(20),
    END_DESTINATARIO_ID    INTEGER NOT NULL REFERENCES ENDERECO_PESSOA (ENDERECO_PESSOA_ID),
    IE_DESTINATARIO        VARCHAR(20),
    FLAG_REDESPACHAR       CHAR(1),
    CONSIGNATARIO_ID       INTEGER REFERENCES PESSOA (PESSOA_ID),
    END_CONSIGNATARIO_ID   INTEGER REFERENCES ENDERECO_PESSOA (ENDERECO_PESSOA_ID),
    PORTO_ORIGEM_ID        INTEGER REFERENCES PORTO (PORTO_ID),
    PORTO_DESTINO_ID       INTEGER REFERENCES PORTO (PORTO_ID),
    DOCTO_TRANSP_PAI_ID    INTEGER REFERENCES DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID),
    FLAG_EDI               CHAR(1) NOT NULL DEFAULT 'N' CHECK (FLAG_EDI IN ('S', 'N')),
    PESO_TOTAL             NUMERIC(15,2),
    VOLUME_TOTAL           NUMERIC(15,2),
    NUM_VOLUMES_TOTAL      BIGINT,
    VAL_MERCADORIA_TOTAL   NUMERIC(15,2),
    VAL_AVERB_SEGURO_TOTAL NUMERIC(15,2),
    FLAG_CTAC_EMITIDO      CHAR(1) NOT NULL DEFAULT 'N' CHECK (FLAG_CTAC_EMITIDO IN ('S', 'N')),
    NUM_CTAC               VARCHAR(20),
    DATA_EMISSAO_CTAC      TIMESTAMP,
    USUARIO_INTERNET_ID    INTEGER,
    DATA_INCLUSAO          TIMESTAMP,
    DATA_ALTERACAO         TIMESTAMP
);

CREATE INDEX IX_DOCTO_TRANSPORTE_REMET   ON DOCTO_TRANSPORTE (END_REMETENTE_ID);
CREATE INDEX IX_DOCTO_TRANSPORTE_DEST    ON DOCTO_TRANSPORTE (END_DESTINATARIO_ID);
CREATE INDEX IX_DOCTO_TRANSPORTE_BOOKING ON DOCTO_TRANSPORTE (BOOKING_ID);
-- Deleting a document looks for the documents split from it. Nearly every
-- document has none: indexing only those that have one keeps the planner from
-- taking the column's nulls for one value shared by the whole table.
CREATE INDEX IX_DOCTO_TRANSPORTE_PAI     ON DOCTO_TRANSPORTE (DOCTO_TRANSP_PAI_ID)
    WHERE DOCTO_TRANSP_PAI_ID IS NOT NULL;

-- Link of a transport document to a container shipment request.
CREATE TABLE DOCTO_TRANSP_SOLICIT_CONTAINER (
    DOCTO_TRANSP_SOLICIT_CONTAINER_ID INTEGER PRIMARY KEY,
    DOCTO_TRANSPORTE_ID               INTEGER NOT NULL REFERENCES DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID) ON DELETE CASCADE,
    SOLICIT_EMBARQUE_CONTAINER_ID     INTEGER NOT NULL REFERENCES SOLICIT_EMBARQUE_CONTAINER (SOLICIT_EMBARQUE_CONTAINER_ID) ON DELETE CASCADE,
    USUARIO_INTERNET_ID               INTEGER,
    DATA_INCLUSAO                     TIMESTAMP,
    UNIQUE (SOLICIT_EMBARQUE_CONTAINER_ID, DOCTO_TRANSPORTE_ID)
);

CREATE INDEX IX_DOCTO_TRANSP_SOLICIT_DOCTO ON DOCTO_TRANSP_SOLICIT_CONTAINER (DOCTO_TRANSPORTE_ID);

-- Link of a transport document to a fractional-cargo scheduling.
CREATE TABLE AGEND_FRAC_DOCTO_TRANSP (
    AGEND_FRAC_DOCTO_TRANSP_ID INTEGER PRIMARY KEY,
    AGENDAMENTO_FRAC_ID        INTEGER NOT NULL REFERENCES AGENDAMENTO_FRAC (AGENDAMENTO_FRAC_ID) ON DELETE CASCADE,
    DOCTO_TRANSPORTE_ID        INTEGER NOT NULL REFERENCES DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID) ON DELETE CASCADE,
    USUARIO_INTERNET_ID        INTEGER,
    DATA_INCLUSAO              TIMESTAMP,
    UNIQUE (AGENDAMENTO_FRAC_ID, DOCTO_TRANSPORTE_ID)
);

CREATE INDEX IX_AGEND_FRAC_DOCTO_DOCTO ON AGEND_FRAC_DOCTO_TRANSP (DOCTO_TRANSPORTE_ID);

-- Invoice (nota fiscal) declared by a shipper for a recipient, under the
-- recipient's transport document.
--   NUM_NOTA_FISCAL      may be empty for proposals that ship without invoice
--   SUB_SERIE, TAB_TIPO_PRODUTO_ID
--                        filled when the invoice comes from EDI
--   TIPO_MERCADORIA      kind of goods as typed (or the EDI product type)
--   NCM_ID               NCM of the invoice - when empty, the NCM of its
--                        first goods item stands for it
--   PESO_CARGA           gross weight (kg) - VOLUME: cubic volume (m3),
--   NUM_VOLUMES          number of packages
--   VAL_MERCADORIA       value of the goods (declared value)
--   VAL_AVERB_SEGURO     insured value
--   FLAG_CONFIRMA_VALOR  'S' once the user confirmed (or there was no need to
--                        confirm) a value of the goods that differs from the
--                        insured value
--   STATUS_NF            invoice status, refreshed with the request's
--   NOTA_FISCAL_PAI_ID   the invoice this one was split from, if any
CREATE TABLE NOTA_FISCAL (
    NOTA_FISCAL_ID      INTEGER PRIMARY KEY,
    DOCTO_TRANSPORTE_ID INTEGER NOT NULL REFERENCES DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID) ON DELETE CASCADE,
    NUM_NOTA_FISCAL     VARCHAR(10),
    SERIE               VARCHAR(10),
    SUB_SERIE           VARCHAR(10),
    TIPO_MERCADORIA     VARCHAR(60),
    TAB_TIPO_PRODUTO_ID INTEGER REFERENCES TAB_TIPO_PRODUTO (TAB_TIPO_PRODUTO_ID),
    NCM_ID              INTEGER REFERENCES NCM (NCM_ID),
    PESO_CARGA          NUMERIC(15,2),
    VOLUME              NUMERIC(15,2),
    NUM_VOLUMES         BIGINT,
    VAL_MERCADORIA      NUMERIC(15,2),
    VAL_AVERB_SEGURO    NUMERIC(15,2),
    FLAG_CONFIRMA_VALOR CHAR(1) NOT NULL DEFAULT 'N' CHECK (FLAG_CONFIRMA_VALOR IN ('S', 'N')),
    STATUS_NF           CHAR(1),
    NOTA_FISCAL_PAI_ID  INTEGER REFERENCES NOTA_FISCAL (NOTA_FISCAL_ID),
    USUARIO_INTERNET_ID INTEGER,
    DATA_INCLUSAO       TIMESTAMP,
    DATA_ALTERACAO      TIMESTAMP
);

CREATE INDEX IX_NOTA_FISCAL_DOCTO  ON NOTA_FISCAL (DOCTO_TRANSPORTE_ID);
CREATE INDEX IX_NOTA_FISCAL_NUMERO ON NOTA_FISCAL (NUM_NOTA_FISCAL);
-- Deleting an invoice looks for the invoices split from it (partial, as the
-- documents' above).
CREATE INDEX IX_NOTA_FISCAL_PAI    ON NOTA_FISCAL (NOTA_FISCAL_PAI_ID)
    WHERE NOTA_FISCAL_PAI_ID IS NOT NULL;

-- Items of an invoice. TIPO_ITEM 'M' is a goods item (text, NCM, unit,
-- quantity) - 'V' is a vehicle carried as cargo (marca, contramarca,
-- chassis). Both kinds share the identifier sequence, so a vehicle item is
-- addressed by its ITEM_NOTA_FISCAL_ID like any other item.
CREATE TABLE ITEM_NOTA_FISCAL (
    ITEM_NOTA_FISCAL_ID INTEGER PRIMARY KEY,
    NOTA_FISCAL_ID      INTEGER NOT NULL REFERENCES NOTA_FISCAL (NOTA_FISCAL_ID) ON DELETE CASCADE,
    TIPO_ITEM           CHAR(1) NOT NULL DEFAULT 'M' CHECK (TIPO_ITEM IN ('M', 'V')),
    DESC_ITEM           VARCHAR(40),
    NCM_ID              INTEGER REFERENCES NCM (NCM_ID),
    UNIDADE             VARCHAR(30),
    QUANTIDADE          BIGINT CHECK (QUANTIDADE IS NULL OR QUANTIDADE > 0),
    MARCA               VARCHAR(30),
    CONTRAMARCA         VARCHAR(30),
    CHASSIS             VARCHAR(20),
    USUARIO_INTERNET_ID INTEGER,
    DATA_INCLUSAO       TIMESTAMP,
    DATA_ALTERACAO      TIMESTAMP
);

CREATE INDEX IX_ITEM_NOTA_FISCAL_NF ON ITEM_NOTA_FISCAL (NOTA_FISCAL_ID, TIPO_ITEM);

-- Invoices received by EDI for a shipper (and the state registration under
-- which the shipper sent them), waiting to be taken over into a request or
-- scheduling. The recipient comes as received (tax number and name) and as
-- identified in PESSOA, when it is known. NOTA_FISCAL_ID is the invoice the
-- EDI invoice became when it was taken over - null means still pending.
CREATE TABLE NOTA_FISCAL_EDI (
    NOTA_FISCAL_EDI_ID        INTEGER PRIMARY KEY,
    REMETENTE_ID              INTEGER     NOT NULL REFERENCES PESSOA (PESSOA_ID),
    IE_REMETENTE              VARCHAR(20),
    DESTINATARIO_ID           INTEGER REFERENCES PESSOA (PESSOA_ID),
    END_DESTINATARIO_ID       INTEGER REFERENCES ENDERECO_PESSOA (ENDERECO_PESSOA_ID),
    IE_DESTINATARIO           VARCHAR(20),
    CPF_CNPJ_DESTINATARIO     VARCHAR(14),
    NOME_DESTINATARIO         VARCHAR(60),
    NUM_NOTA_FISCAL           VARCHAR(10) NOT NULL,
    SERIE                     VARCHAR(10),
    SUB_SERIE                 VARCHAR(10),
    DATA_EMISSAO              TIMESTAMP,
    TAB_TIPO_PRODUTO_ID       INTEGER REFERENCES TAB_TIPO_PRODUTO (TAB_TIPO_PRODUTO_ID),
    NCM_ID                    INTEGER REFERENCES NCM (NCM_ID),
    PESO_BRUTO                NUMERIC(15,2),
    VOLUME                    NUMERIC(15,2),
    NUM_VOLUMES               BIGINT,
    VAL_DECLARADO             NUMERIC(15,2),
    VAL_AVERB_SEGURO          NUMERIC(15,2),
    DATA_RECEBIMENTO          TIMESTAMP   NOT NULL,
    NOTA_FISCAL_ID            INTEGER REFERENCES NOTA_FISCAL (NOTA_FISCAL_ID) ON DELETE SET NULL,
    DATA_TRANSFERENCIA        TIMESTAMP,
    USUARIO_INTERNET_ID       INTEGER
);

CREATE INDEX IX_NOTA_FISCAL_EDI_REMET ON NOTA_FISCAL_EDI (REMETENTE_ID, NOTA_FISCAL_ID);
-- Deleting an invoice makes the EDI invoice taken over into it pending again.
CREATE INDEX IX_NOTA_FISCAL_EDI_NF    ON NOTA_FISCAL_EDI (NOTA_FISCAL_ID);

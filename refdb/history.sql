-- A terminal's history, written in bulk on top of the demo data: :declarations invoice
-- declarations, each with its transport document, spread as a terminal's are. `nfpa init
-- --history N` runs this file with :declarations replaced by N; it runs alike on the embedded
-- engine and on PostgreSQL (plain INSERT ... SELECT over a table of numbers, integer
-- arithmetic only), and ids follow the largest of each table, so the demo's stay as they are.
--
-- The draw is deterministic: H(x, m), an integer in [0, m), is Knuth's multiplicative hash of
-- x, whose middle bits are taken: ((x * 2654435761) % 4294967296) / 65536 % m. With N
-- declarations (numbered j = 0 .. N-1):
--   voyages         N/2000 + 4   (a voyage carries about 500 containers), on 12 ships
--   containers      N/12 + 10    request r carries container r % containers, so each
--                                container comes back on about 3 later voyages
--   shippers        N/100 + 10   skewed: a proposal's customer is shipper floor(S * u^3),
--                                u = H / 1000, so the first 1 % of shippers declare about a
--                                fifth of everything and most shippers very little; shipper
--                                rank 0 is the demo's shipper 1, the most frequent of all
--   recipients      N/40 + 10    skewed alike per shipper/recipient pair; ranks 0 and 1 are
--                                the demo's recipients 2 and 3; 30 % are persons (CPF)
--   proposals       N/200 + 1    10 bookings each; 1 in 10 fractional (type 94), 1 in 5 with
--                                a recipient list of 2, most with a limit of 3 to 10 pairs
--   bookings        N/20 + 1     5 container requests of 4 declarations each; a service order
--                                each, a final-port row for 1 in 3
--   requests        9N/40        the first 90 % of the declarations: 2 shipper/recipient
--                                pairs of 2 invoices each
--   schedulings     N/40         the last 10 %: fractional-cargo schedulings of 4 invoices
--   invoices        N            2 goods items each; 1 in 33 also 2 vehicles
--   CTAC            95 % of the documents have theirs issued (what is old is closed)
--   EDI invoices    N/10         each taken over by an invoice of the history; the last 50
--                                are still pending, as a terminal's are for a day or two,
--                                but for the demo's shipper 1, whose pending ones stay the
--                                demo's two
--   deletions       1 in 101 documents (j % 101 = 55, none an EDI invoice took over) is
--                                deleted at the end, with its invoice and items (cascades)
-- then ANALYZE, which a terminal's maintenance runs too (README.md, "Maintenance").

CREATE TEMPORARY TABLE NFPA_HIST_N (I INTEGER PRIMARY KEY);

INSERT INTO NFPA_HIST_N (I)
WITH RECURSIVE n (i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < :declarations + 1000)
SELECT i FROM n;

-- Sizes and the id each table's history starts after.
CREATE TEMPORARY TABLE NFPA_HIST (
    N          INTEGER, VOYAGES   INTEGER, CONTAINERS INTEGER, SHIPPERS  INTEGER,
    RECIPIENTS INTEGER, PROPOSALS INTEGER, BOOKINGS   INTEGER, REQUESTS  INTEGER,
    SCHEDULED  INTEGER, EDI       INTEGER,
    NAVIO_0    INTEGER, VIAGEM_0  INTEGER, CONTAINER_0 INTEGER, PESSOA_0 INTEGER,
    ENDERECO_0 INTEGER, PROPOSTA_0 INTEGER, BOOKING_0  INTEGER, OS_0      INTEGER,
    SOLICIT_0  INTEGER, AGEND_0   INTEGER, DOCTO_0    INTEGER, LINK_0    INTEGER,
    AGLINK_0   INTEGER, NF_0      INTEGER, ITEM_0     INTEGER, EDI_0     INTEGER
);

INSERT INTO NFPA_HIST
SELECT :declarations, :declarations / 2000 + 4, :declarations / 12 + 10, :declarations / 100 + 10,
       :declarations / 40 + 10,
       (((:declarations - :declarations / 10 + 3) / 4 + 4) / 5 + ((:declarations / 10 + 3) / 4 + 4) / 5) / 10 + 1,
       ((:declarations - :declarations / 10 + 3) / 4 + 4) / 5 + ((:declarations / 10 + 3) / 4 + 4) / 5,
       (:declarations - :declarations / 10 + 3) / 4, (:declarations / 10 + 3) / 4, :declarations / 10,
       (SELECT COALESCE(MAX(NAVIO_ID), 0) FROM NAVIO),
       (SELECT COALESCE(MAX(VIAGEM_NAVIO_ID), 0) FROM VIAGEM_NAVIO),
       (SELECT COALESCE(MAX(CONTAINER_ID), 0) FROM CONTAINER),
       (SELECT COALESCE(MAX(PESSOA_ID), 0) FROM PESSOA),
       (SELECT COALESCE(MAX(ENDERECO_PESSOA_ID), 0) FROM ENDERECO_PESSOA),
       (SELECT COALESCE(MAX(PROPOSTA_COMERCIAL_ID), 0) FROM PROPOSTA_COMERCIAL),
       (SELECT COALESCE(MAX(BOOKING_ID), 0) FROM BOOKING),
       (SELECT COALESCE(MAX(ORDEM_SERVICO_ID), 0) FROM ORDEM_SERVICO),
       (SELECT COALESCE(MAX(SOLICIT_EMBARQUE_CONTAINER_ID), 0) FROM SOLICIT_EMBARQUE_CONTAINER),
       (SELECT COALESCE(MAX(AGENDAMENTO_FRAC_ID), 0) FROM AGENDAMENTO_FRAC),
       (SELECT COALESCE(MAX(DOCTO_TRANSPORTE_ID), 0) FROM DOCTO_TRANSPORTE),
       (SELECT COALESCE(MAX(DOCTO_TRANSP_SOLICIT_CONTAINER_ID), 0) FROM DOCTO_TRANSP_SOLICIT_CONTAINER),
       (SELECT COALESCE(MAX(AGEND_FRAC_DOCTO_TRANSP_ID), 0) FROM AGEND_FRAC_DOCTO_TRANSP),
       (SELECT COALESCE(MAX(NOTA_FISCAL_ID), 0) FROM NOTA_FISCAL),
       (SELECT COALESCE(MAX(ITEM_NOTA_FISCAL_ID), 0) FROM ITEM_NOTA_FISCAL),
       (SELECT COALESCE(MAX(NOTA_FISCAL_EDI_ID), 0) FROM NOTA_FISCAL_EDI);

-- Parties: shippers (ranks 1 ..), then recipients (ranks 2 ..); rank 0 of the shippers and
-- ranks 0 and 1 of the recipients are the demo's parties 1, 2 and 3. Party k of the history has
-- address ENDERECO_0 + k.
CREATE TEMPORARY TABLE NFPA_HIST_PARTY (RANK_KIND INTEGER PRIMARY KEY, PESSOA_ID INTEGER, ENDERECO_ID INTEGER);

INSERT INTO NFPA_HIST_PARTY (RANK_KIND, PESSOA_ID, ENDERECO_ID)
SELECT n.I * 2, CASE WHEN n.I = 0 THEN 1 ELSE h.PESSOA_0 + n.I END,
       CASE WHEN n.I = 0 THEN 1 ELSE h.ENDERECO_0 + n.I END
  FROM NFPA_HIST_N n, NFPA_HIST h
 WHERE n.I < h.SHIPPERS;

INSERT INTO NFPA_HIST_PARTY (RANK_KIND, PESSOA_ID, ENDERECO_ID)
SELECT n.I * 2 + 1, CASE WHEN n.I < 2 THEN 2 + n.I ELSE h.PESSOA_0 + h.SHIPPERS + n.I END,
       CASE WHEN n.I < 2 THEN 2 + n.I ELSE h.ENDERECO_0 + h.SHIPPERS + n.I END
  FROM NFPA_HIST_N n, NFPA_HIST h
 WHERE n.I < h.RECIPIENTS;

INSERT INTO PESSOA (PESSOA_ID, NOME, INDICATIVO_PF_PJ, PF_CPF, PJ_CGC, PJ_INSCR_ESTADUAL, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT h.PESSOA_0 + n.I,
       'PARTE ' || CAST(n.I AS TEXT),
       CASE WHEN n.I >= h.SHIPPERS AND n.I % 10 < 3 THEN 'PF' ELSE 'PJ' END,
       CASE WHEN n.I >= h.SHIPPERS AND n.I % 10 < 3 THEN CAST(50000000000 + n.I AS TEXT) END,
       CASE WHEN n.I >= h.SHIPPERS AND n.I % 10 < 3 THEN NULL ELSE CAST(50000000000000 + n.I AS TEXT) END,
       CASE WHEN n.I >= h.SHIPPERS AND n.I % 10 < 3 THEN NULL ELSE CAST(700000000 + n.I AS TEXT) END,
       1, GETDATE()
  FROM NFPA_HIST_N n, NFPA_HIST h
 WHERE n.I >= 1 AND n.I < h.SHIPPERS + h.RECIPIENTS
   AND NOT (n.I >= h.SHIPPERS AND n.I < h.SHIPPERS + 2);

INSERT INTO ENDERECO_PESSOA (ENDERECO_PESSOA_ID, PESSOA_ID, ENDERECO, MUNICIPIO_ID, CEP, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT h.ENDERECO_0 + p.PESSOA_ID - h.PESSOA_0, p.PESSOA_ID, 'RUA ' || CAST(p.PESSOA_ID AS TEXT) || ', 100',
       1 + p.PESSOA_ID % 4, '01000000', 1, GETDATE()
  FROM PESSOA p, NFPA_HIST h
 WHERE p.PESSOA_ID > h.PESSOA_0;

INSERT INTO NAVIO (NAVIO_ID, NOME_NAVIO, COD_IMO)
SELECT h.NAVIO_0 + n.I + 1, 'NAVIO ' || CAST(n.I + 1 AS TEXT), CAST(9500000 + n.I AS TEXT)
  FROM NFPA_HIST_N n, NFPA_HIST h
 WHERE n.I < 12;

INSERT INTO VIAGEM_NAVIO (VIAGEM_NAVIO_ID, NAVIO_ID, NUM_VIAGEM, DESC_VIAGEM_NAVIO, PORTO_ORIGEM_ID, PORTO_DESTINO_ID,
                          DATA_PREVISTA_SAIDA, DATA_DEADLINE)
SELECT h.VIAGEM_0 + n.I + 1, h.NAVIO_0 + 1 + n.I % 12, CAST(100 + n.I / 12 AS TEXT) || 'N',
       'NAVIO ' || CAST(1 + n.I % 12 AS TEXT) || ' - ' || CAST(100 + n.I / 12 AS TEXT) || 'N',
       1, 2 + n.I % 2, GETDATE(), GETDATE()
  FROM NFPA_HIST_N n, NFPA_HIST h
 WHERE n.I < h.VOYAGES;

INSERT INTO CONTAINER (CONTAINER_ID, NUM_CONTAINER, TAB_TIPO_CONTAINER_ID, TARA, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT h.CONTAINER_0 + n.I + 1, 'HSTU' || CAST(1000000 + n.I AS TEXT), 1 + n.I % 3, 2200 + n.I % 7 * 100, 1, GETDATE()
  FROM NFPA_HIST_N n, NFPA_HIST h
 WHERE n.I < h.CONTAINERS;

-- Proposal k: customer shipper floor(S * u^3).
INSERT INTO PROPOSTA_COMERCIAL (PROPOSTA_COMERCIAL_ID, NUM_PROPOSTA, CLIENTE_ID, END_CLIENTE_ID, TIPO_PROPOSTA_ID,
                                TAB_TIPO_MODAL_TRANSPORTE_ID, FAMILIA_PRODUTO_ID, TAB_UNIDADE_COBRANCA_ID,
                                FLAG_CONTAINER_PROPRIO, FLAG_VEIC, FLAG_NCM, QTDE_MAX_DESTINATARIOS, DATA_VALIDADE,
                                USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT h.PROPOSTA_0 + n.I + 1, 'PH' || CAST(1000000 + n.I AS TEXT), s.PESSOA_ID, s.ENDERECO_ID,
       CASE WHEN n.I % 10 = 9 THEN 94 ELSE 1 END, 1 + n.I % 4, 1, 1 + n.I % 3,
       'N', 'N', CASE WHEN n.I % 7 = 0 THEN 'N' ELSE 'S' END,
       CASE WHEN n.I % 6 = 0 THEN NULL ELSE 3 + n.I % 8 END, GETDATE(), 1, GETDATE()
  FROM NFPA_HIST h
 CROSS JOIN NFPA_HIST_N n
 CROSS JOIN NFPA_HIST_PARTY s
 WHERE n.I < h.PROPOSALS
   AND s.RANK_KIND = 2 * (h.SHIPPERS * (((n.I * 2654435761) % 4294967296) / 65536 % 1000)
                                     * (((n.I * 2654435761) % 4294967296) / 65536 % 1000)
                                     * (((n.I * 2654435761) % 4294967296) / 65536 % 1000) / 1000000000);

INSERT INTO PROPOSTA_DESTINATARIO (PROPOSTA_COMERCIAL_ID, DESTINATARIO_ID, END_DESTINATARIO_ID)
SELECT h.PROPOSTA_0 + n.I / 2 + 1, r.PESSOA_ID, r.ENDERECO_ID
  FROM NFPA_HIST h
 CROSS JOIN NFPA_HIST_N n
 CROSS JOIN NFPA_HIST_PARTY r
 WHERE n.I < h.PROPOSALS * 2 AND (n.I / 2) % 5 = 0
   AND r.RANK_KIND = 2 * ((n.I * 7919) % h.RECIPIENTS) + 1;

-- Booking b: proposal b / 10, voyage b * VOYAGES / BOOKINGS (consecutive bookings share a
-- voyage), the proposal's customer as shipper.
INSERT INTO BOOKING (BOOKING_ID, NUM_BOOKING, PROPOSTA_COMERCIAL_ID, VIAGEM_NAVIO_ID, EMBARCADOR_ID, END_EMBARCADOR_ID,
                     PORTO_ORIGEM_ID, PORTO_DESTINO_ID, TAB_TIPO_CONTAINER_ID, QTDE_CONTAINER, STATUS_BOOKING,
                     USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT h.BOOKING_0 + n.I + 1, 'HB' || CAST(10000000 + n.I AS TEXT), p.PROPOSTA_COMERCIAL_ID,
       h.VIAGEM_0 + 1 + n.I * h.VOYAGES / h.BOOKINGS, p.CLIENTE_ID, p.END_CLIENTE_ID, 1, 2, 1 + n.I % 3, 5,
       CASE WHEN n.I < h.BOOKINGS - 20 THEN 'F' ELSE 'A' END, 1, GETDATE()
  FROM NFPA_HIST h
 CROSS JOIN NFPA_HIST_N n
 CROSS JOIN PROPOSTA_COMERCIAL p
 WHERE n.I < h.BOOKINGS
   AND p.PROPOSTA_COMERCIAL_ID = h.PROPOSTA_0 + 1 + n.I / 10;

INSERT INTO BOOKING_PORTO_FINAL (BOOKING_ID, PORTO_FINAL_ID, FLAG_PORTO, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT h.BOOKING_0 + n.I + 1, 3, CASE WHEN n.I % 2 = 0 THEN 'S' ELSE 'N' END, 1, GETDATE()
  FROM NFPA_HIST_N n JOIN NFPA_HIST h ON n.I < h.BOOKINGS AND n.I % 3 = 0;

INSERT INTO ORDEM_SERVICO (ORDEM_SERVICO_ID, NUM_OS, BOOKING_ID, DATA_EMISSAO, USUARIO_INTERNET_ID)
SELECT h.OS_0 + n.I + 1, 900000 + n.I, h.BOOKING_0 + n.I + 1, GETDATE(), 1
  FROM NFPA_HIST_N n JOIN NFPA_HIST h ON n.I < h.BOOKINGS;

-- Request r: booking r / 5 (of the container bookings), container r % CONTAINERS.
INSERT INTO SOLICIT_EMBARQUE_CONTAINER (SOLICIT_EMBARQUE_CONTAINER_ID, BOOKING_ID, ORDEM_SERVICO_ID, VIAGEM_NAVIO_ID,
                                        CONTAINER_ID, TARA, NUM_LACRE_CIA_MARITIMA, FLAG_REDESPACHAR, STATUS_NF,
                                        USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT h.SOLICIT_0 + n.I + 1, b.BOOKING_ID, h.OS_0 + 1 + n.I / 5, b.VIAGEM_NAVIO_ID,
       h.CONTAINER_0 + 1 + n.I % h.CONTAINERS, 2200, 'L' || CAST(5000000 + n.I AS TEXT), 'N', 'C', 1, GETDATE()
  FROM NFPA_HIST h
 CROSS JOIN NFPA_HIST_N n
 CROSS JOIN BOOKING b
 WHERE n.I < h.REQUESTS
   AND b.BOOKING_ID = h.BOOKING_0 + 1 + n.I / 5;

-- Scheduling a: the fractional bookings follow the container ones.
INSERT INTO AGENDAMENTO_FRAC (AGENDAMENTO_FRAC_ID, BOOKING_ID, PROPOSTA_COMERCIAL_ID, VIAGEM_NAVIO_ID, PORTO_ORIGEM_ID,
                              PORTO_DESTINO_ID, DATA_AGENDAMENTO, FLAG_REDESPACHAR, STATUS_NF, USUARIO_INTERNET_ID,
                              DATA_INCLUSAO)
SELECT h.AGEND_0 + n.I + 1, b.BOOKING_ID, b.PROPOSTA_COMERCIAL_ID, b.VIAGEM_NAVIO_ID, 1, 2, GETDATE(), 'N', 'C', 1, GETDATE()
  FROM NFPA_HIST h
 CROSS JOIN NFPA_HIST_N n
 CROSS JOIN BOOKING b
 WHERE n.I < h.SCHEDULED
   AND b.BOOKING_ID = h.BOOKING_0 + 1 + (h.REQUESTS + 4) / 5 + n.I / 5;

-- Declaration j: document DOCTO_0 + 1 + j. The first REQUESTS * 4 go to request j / 4, in two
-- pairs of two invoices; the others to scheduling (j - REQUESTS * 4) / 4. The shipper is the
-- booking's, the recipient drawn per pair with the same skew as the shippers.
INSERT INTO DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID, BOOKING_ID, END_REMETENTE_ID, IE_REMETENTE, END_DESTINATARIO_ID,
                              IE_DESTINATARIO, FLAG_REDESPACHAR, PORTO_ORIGEM_ID, PORTO_DESTINO_ID, FLAG_EDI,
                              PESO_TOTAL, VOLUME_TOTAL, NUM_VOLUMES_TOTAL, VAL_MERCADORIA_TOTAL, VAL_AVERB_SEGURO_TOTAL,
                              FLAG_CTAC_EMITIDO, NUM_CTAC, DATA_EMISSAO_CTAC, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT h.DOCTO_0 + 1 + n.I, b.BOOKING_ID, b.END_EMBARCADOR_ID, sp.PJ_INSCR_ESTADUAL, r.ENDERECO_ID,
       CASE WHEN rp.INDICATIVO_PF_PJ = 'PF' THEN 'ISENTO' ELSE rp.PJ_INSCR_ESTADUAL END, 'N', 1, 2,
       CASE WHEN n.I % 10 = 0 THEN 'S' ELSE 'N' END, 1000 + n.I % 900, 5, 10, 50000 + n.I % 1000, 50000 + n.I % 1000,
       CASE WHEN n.I < h.N - h.N / 20 THEN 'S' ELSE 'N' END,
       CASE WHEN n.I < h.N - h.N / 20 THEN CAST(100000 + n.I AS TEXT) END,
       CASE WHEN n.I < h.N - h.N / 20 THEN GETDATE() END, 1, GETDATE()
  FROM NFPA_HIST h
 CROSS JOIN NFPA_HIST_N n
 CROSS JOIN BOOKING b
 CROSS JOIN PESSOA sp
 CROSS JOIN NFPA_HIST_PARTY r
 CROSS JOIN PESSOA rp
 WHERE n.I < h.N
   AND b.BOOKING_ID = CASE WHEN n.I < h.REQUESTS * 4 THEN h.BOOKING_0 + 1 + n.I / 20
                           ELSE h.BOOKING_0 + 1 + (h.REQUESTS + 4) / 5 + (n.I - h.REQUESTS * 4) / 20 END
   AND sp.PESSOA_ID = b.EMBARCADOR_ID
   AND r.RANK_KIND = 2 * (h.RECIPIENTS * ((((n.I / 2 + 7) * 2654435761) % 4294967296) / 65536 % 1000)
                                       * ((((n.I / 2 + 7) * 2654435761) % 4294967296) / 65536 % 1000)
                                       * ((((n.I / 2 + 7) * 2654435761) % 4294967296) / 65536 % 1000) / 1000000000) + 1
   AND rp.PESSOA_ID = r.PESSOA_ID;

INSERT INTO DOCTO_TRANSP_SOLICIT_CONTAINER (DOCTO_TRANSP_SOLICIT_CONTAINER_ID, DOCTO_TRANSPORTE_ID,
                                            SOLICIT_EMBARQUE_CONTAINER_ID, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT h.LINK_0 + 1 + n.I, h.DOCTO_0 + 1 + n.I, h.SOLICIT_0 + 1 + n.I / 4, 1, GETDATE()
  FROM NFPA_HIST_N n JOIN NFPA_HIST h ON n.I < h.REQUESTS * 4 AND n.I < h.N;

INSERT INTO AGEND_FRAC_DOCTO_TRANSP (AGEND_FRAC_DOCTO_TRANSP_ID, AGENDAMENTO_FRAC_ID, DOCTO_TRANSPORTE_ID,
                                     USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT h.AGLINK_0 + 1 + n.I - h.REQUESTS * 4, h.AGEND_0 + 1 + (n.I - h.REQUESTS * 4) / 4, h.DOCTO_0 + 1 + n.I, 1, GETDATE()
  FROM NFPA_HIST_N n JOIN NFPA_HIST h ON n.I >= h.REQUESTS * 4 AND n.I < h.N;

INSERT INTO NOTA_FISCAL (NOTA_FISCAL_ID, DOCTO_TRANSPORTE_ID, NUM_NOTA_FISCAL, SERIE, TIPO_MERCADORIA, TAB_TIPO_PRODUTO_ID,
                         NCM_ID, PESO_CARGA, VOLUME, NUM_VOLUMES, VAL_MERCADORIA, VAL_AVERB_SEGURO, FLAG_CONFIRMA_VALOR,
                         STATUS_NF, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT h.NF_0 + 1 + d.DOCTO_TRANSPORTE_ID - h.DOCTO_0 - 1, d.DOCTO_TRANSPORTE_ID,
       CAST(100000 + (d.DOCTO_TRANSPORTE_ID - h.DOCTO_0) % 900000 AS TEXT), '1', 'Carga geral', NULL,
       1 + d.DOCTO_TRANSPORTE_ID % 5, d.PESO_TOTAL, d.VOLUME_TOTAL, d.NUM_VOLUMES_TOTAL, d.VAL_MERCADORIA_TOTAL,
       d.VAL_AVERB_SEGURO_TOTAL, 'N', 'C', 1, GETDATE()
  FROM DOCTO_TRANSPORTE d, NFPA_HIST h
 WHERE d.DOCTO_TRANSPORTE_ID > h.DOCTO_0;

INSERT INTO ITEM_NOTA_FISCAL (ITEM_NOTA_FISCAL_ID, NOTA_FISCAL_ID, TIPO_ITEM, DESC_ITEM, NCM_ID, UNIDADE, QUANTIDADE,
                              MARCA, CONTRAMARCA, CHASSIS, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT h.ITEM_0 + 1 + (f.NOTA_FISCAL_ID - h.NF_0 - 1) * 4 + k.I, f.NOTA_FISCAL_ID,
       CASE WHEN k.I < 2 THEN 'M' ELSE 'V' END,
       CASE WHEN k.I < 2 THEN 'MERCADORIA ' || CAST(k.I + 1 AS TEXT) END,
       CASE WHEN k.I < 2 THEN f.NCM_ID END,
       CASE WHEN k.I < 2 THEN 'UN' END,
       CASE WHEN k.I < 2 THEN 1 + f.NOTA_FISCAL_ID % 20 END,
       CASE WHEN k.I >= 2 THEN 'MARCA' END, CASE WHEN k.I >= 2 THEN 'VEIC ' || CAST(k.I - 1 AS TEXT) || '/2' END,
       CASE WHEN k.I >= 2 THEN '9BW' || CAST(10000000000000 + f.NOTA_FISCAL_ID * 2 + k.I AS TEXT) END, 1, GETDATE()
  FROM NFPA_HIST h
 CROSS JOIN NOTA_FISCAL f
 CROSS JOIN NFPA_HIST_N k
 WHERE f.NOTA_FISCAL_ID > h.NF_0
   AND k.I < CASE WHEN f.NOTA_FISCAL_ID % 33 = 0 THEN 4 ELSE 2 END;

-- EDI invoice e: sent by the shipper of invoice 10e, taken over by it but for the last 50
-- (those of the demo's shipper 1 taken over too: its pending list stays the demo's two).
INSERT INTO NOTA_FISCAL_EDI (NOTA_FISCAL_EDI_ID, REMETENTE_ID, IE_REMETENTE, DESTINATARIO_ID, END_DESTINATARIO_ID,
                             IE_DESTINATARIO, CPF_CNPJ_DESTINATARIO, NOME_DESTINATARIO, NUM_NOTA_FISCAL, SERIE,
                             DATA_EMISSAO, TAB_TIPO_PRODUTO_ID, NCM_ID, PESO_BRUTO, VOLUME, NUM_VOLUMES, VAL_DECLARADO,
                             VAL_AVERB_SEGURO, DATA_RECEBIMENTO, NOTA_FISCAL_ID, DATA_TRANSFERENCIA, USUARIO_INTERNET_ID)
SELECT h.EDI_0 + 1 + n.I, se.PESSOA_ID, d.IE_REMETENTE, re.PESSOA_ID, d.END_DESTINATARIO_ID, d.IE_DESTINATARIO,
       COALESCE(rp.PJ_CGC, rp.PF_CPF), rp.NOME, f.NUM_NOTA_FISCAL, '1', GETDATE(), NULL, f.NCM_ID, f.PESO_CARGA,
       f.VOLUME, f.NUM_VOLUMES, f.VAL_MERCADORIA, f.VAL_AVERB_SEGURO, GETDATE(),
       CASE WHEN n.I < h.EDI - 50 OR se.PESSOA_ID = 1 THEN f.NOTA_FISCAL_ID END,
       CASE WHEN n.I < h.EDI - 50 OR se.PESSOA_ID = 1 THEN GETDATE() END, 1
  FROM NFPA_HIST h
 CROSS JOIN NFPA_HIST_N n
 CROSS JOIN NOTA_FISCAL f
 CROSS JOIN DOCTO_TRANSPORTE d
 CROSS JOIN ENDERECO_PESSOA se
 CROSS JOIN ENDERECO_PESSOA re
 CROSS JOIN PESSOA rp
 WHERE n.I < h.EDI
   AND f.NOTA_FISCAL_ID = h.NF_0 + 1 + n.I * 10
   AND d.DOCTO_TRANSPORTE_ID = f.DOCTO_TRANSPORTE_ID
   AND se.ENDERECO_PESSOA_ID = d.END_REMETENTE_ID
   AND re.ENDERECO_PESSOA_ID = d.END_DESTINATARIO_ID
   AND rp.PESSOA_ID = re.PESSOA_ID;

-- Deleted declarations: the document goes with its invoice, items and links.
DELETE FROM DOCTO_TRANSPORTE
 WHERE DOCTO_TRANSPORTE_ID > (SELECT DOCTO_0 FROM NFPA_HIST)
   AND (DOCTO_TRANSPORTE_ID - (SELECT DOCTO_0 FROM NFPA_HIST) - 1) % 101 = 55
   AND (DOCTO_TRANSPORTE_ID - (SELECT DOCTO_0 FROM NFPA_HIST) - 1) % 10 <> 0;

DROP TABLE NFPA_HIST_PARTY;
DROP TABLE NFPA_HIST;
DROP TABLE NFPA_HIST_N;

ANALYZE;

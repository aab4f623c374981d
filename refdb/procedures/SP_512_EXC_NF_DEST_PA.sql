-- SP_512_EXC_NF_DEST_PA
-- Parameters: solicit_embarque_container_id, agendamento_frac_id, lista_docto_transporte_id, usuario_internet_id
-- Returns: retorno, Msg_Ret
-- Deletes recipients' transport documents of a shipment request - or, when no
-- request is given, of a fractional-cargo scheduling - each with its invoices,
-- their goods and vehicle items, and its links to requests and schedulings.
-- A request given wins: the scheduling is then not looked at.
-- lista_docto_transporte_id: the ids of the documents, comma-separated without
-- blanks ('15,22'); empty elements are skipped and an id listed twice is one
-- document.
-- The rows that only point at what is deleted are released rather than
-- deleted, as SP_512_EXC_NF_PA does: an invoice split from a deleted invoice
-- loses its NOTA_FISCAL_PAI_ID, a document split from a deleted document loses
-- its DOCTO_TRANSP_PAI_ID, and an EDI invoice taken over into a deleted
-- invoice is pending again (NOTA_FISCAL_EDI.NOTA_FISCAL_ID and
-- DATA_TRANSFERENCIA null), so that it can be taken over anew. Children are
-- deleted and references released explicitly, so the deletion is the same
-- whether or not the connection enforces foreign keys. Answers retorno 0.
-- The request's or scheduling's STATUS_NF is left to SP_512_ATU_STATUS_NF_PA.
-- Refuses with retorno 1 and the message for the user, before anything is
-- deleted: neither a request nor a scheduling; an unknown request (when
-- given) or an unknown scheduling (when no request is given); an empty list;
-- a listed document that is not linked to the request (or, without a request,
-- to the scheduling) - the message names the first in list order, also an
-- element that is not an id at all (its first 20 characters); a request with
-- a CTAC issued on any of its documents; without a request, a listed document
-- with a CTAC issued, its own or that of a document of a request it belongs
-- to (the first such is named).
-- The refusal is kept in RECUSA_PROCEDURE for the length of the call. Always
-- answers one row.
-- usuario_internet_id is accepted and not used: a deleted document keeps no
-- trace.
-- Every statement cuts the list the same way, in one pass over its bytes as
-- SP_512_CONSISTE_NF_PA does (a window of 256 bytes for the next comma), and
-- reads an element as a document id only when it is all digits.
WITH RECURSIVE PARTES (POSICAO, INICIO, PROXIMA, NUMERO) AS (
    SELECT 0, 1, 1, CAST(NULL AS TEXT)
    UNION ALL
    SELECT p.POSICAO + 1,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                ELSE p.INICIO END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) THEN LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) + 2
                ELSE p.PROXIMA + 256 END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO, p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') - 1 - p.INICIO) AS TEXT)
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO) AS TEXT) END
      FROM PARTES p
     WHERE p.PROXIMA <= LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
),
DOCTOS AS (
    SELECT c.POSICAO,
           TRIM(c.NUMERO) AS NUMERO,
           CASE
             WHEN TRIM(TRIM(c.NUMERO), '0123456789') = '' AND LENGTH(TRIM(c.NUMERO)) <= 18
               THEN CAST(TRIM(c.NUMERO) AS BIGINT)
           END AS DOCTO_TRANSPORTE_ID
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
),
FORA AS (
    SELECT d.POSICAO, d.NUMERO
      FROM DOCTOS d
     WHERE NOT EXISTS (SELECT 1
                         FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                        WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
                          AND l.DOCTO_TRANSPORTE_ID = d.DOCTO_TRANSPORTE_ID)
       AND NOT EXISTS (SELECT 1
                         FROM AGEND_FRAC_DOCTO_TRANSP a
                        WHERE :solicit_embarque_container_id IS NULL
                          AND a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
                          AND a.DOCTO_TRANSPORTE_ID = d.DOCTO_TRANSPORTE_ID)
),
COM_CTAC AS (
    SELECT d.POSICAO, d.NUMERO
      FROM DOCTOS d
     WHERE EXISTS (SELECT 1
                     FROM DOCTO_TRANSPORTE dt
                    WHERE dt.DOCTO_TRANSPORTE_ID = d.DOCTO_TRANSPORTE_ID
                      AND (dt.FLAG_CTAC_EMITIDO = 'S'
                           OR EXISTS (SELECT 1
                                        FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                        JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l2
                                          ON l2.SOLICIT_EMBARQUE_CONTAINER_ID = l.SOLICIT_EMBARQUE_CONTAINER_ID
                                        JOIN DOCTO_TRANSPORTE dt2 ON dt2.DOCTO_TRANSPORTE_ID = l2.DOCTO_TRANSPORTE_ID
                                       WHERE l.DOCTO_TRANSPORTE_ID = dt.DOCTO_TRANSPORTE_ID
                                         AND dt2.FLAG_CTAC_EMITIDO = 'S')))
)
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_EXC_NF_DEST_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN :solicit_embarque_container_id IS NULL AND :agendamento_frac_id IS NULL
                   THEN 'Informe a solicitação de embarque ou o agendamento.'
                 WHEN :solicit_embarque_container_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1
                                        FROM SOLICIT_EMBARQUE_CONTAINER s
                                       WHERE s.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id)
                   THEN 'Solicitação de embarque não cadastrada.'
                 WHEN :solicit_embarque_container_id IS NULL
                      AND NOT EXISTS (SELECT 1 FROM AGENDAMENTO_FRAC a WHERE a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id)
                   THEN 'Agendamento não cadastrado.'
                 WHEN NOT EXISTS (SELECT 1 FROM DOCTOS)
                   THEN 'Informe os documentos de transporte a excluir.'
                 WHEN EXISTS (SELECT 1 FROM FORA)
                   THEN 'O documento de transporte '
                        || (SELECT SUBSTR(f.NUMERO, 1, 20) FROM FORA f ORDER BY f.POSICAO LIMIT 1)
                        || CASE
                             WHEN :solicit_embarque_container_id IS NOT NULL THEN ' não pertence a esta solicitação de embarque.'
                             ELSE ' não pertence a este agendamento.'
                           END
                 WHEN :solicit_embarque_container_id IS NOT NULL
                      AND EXISTS (SELECT 1
                                    FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                    JOIN DOCTO_TRANSPORTE dt ON dt.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID
                                   WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
                                     AND dt.FLAG_CTAC_EMITIDO = 'S')
                   THEN 'CTAC já emitido para esta solicitação. Não é permitido excluir as Notas Fiscais.'
                 WHEN :solicit_embarque_container_id IS NULL
                      AND EXISTS (SELECT 1 FROM COM_CTAC)
                   THEN 'CTAC já emitido para o documento de transporte '
                        || (SELECT k.NUMERO FROM COM_CTAC k ORDER BY k.POSICAO LIMIT 1)
                        || '. Não é permitido excluir suas Notas Fiscais.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
WITH RECURSIVE PARTES (POSICAO, INICIO, PROXIMA, NUMERO) AS (
    SELECT 0, 1, 1, CAST(NULL AS TEXT)
    UNION ALL
    SELECT p.POSICAO + 1,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                ELSE p.INICIO END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) THEN LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) + 2
                ELSE p.PROXIMA + 256 END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO, p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') - 1 - p.INICIO) AS TEXT)
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO) AS TEXT) END
      FROM PARTES p
     WHERE p.PROXIMA <= LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
),
DOCTOS AS (
    SELECT CASE
             WHEN TRIM(TRIM(c.NUMERO), '0123456789') = '' AND LENGTH(TRIM(c.NUMERO)) <= 18
               THEN CAST(TRIM(c.NUMERO) AS BIGINT)
           END AS DOCTO_TRANSPORTE_ID
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
)
DELETE FROM ITEM_NOTA_FISCAL
 WHERE NOTA_FISCAL_ID IN (SELECT nf.NOTA_FISCAL_ID
                            FROM NOTA_FISCAL nf
                            JOIN DOCTOS d ON d.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_DEST_PA');
WITH RECURSIVE PARTES (POSICAO, INICIO, PROXIMA, NUMERO) AS (
    SELECT 0, 1, 1, CAST(NULL AS TEXT)
    UNION ALL
    SELECT p.POSICAO + 1,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                ELSE p.INICIO END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) THEN LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) + 2
                ELSE p.PROXIMA + 256 END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO, p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') - 1 - p.INICIO) AS TEXT)
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO) AS TEXT) END
      FROM PARTES p
     WHERE p.PROXIMA <= LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
),
DOCTOS AS (
    SELECT CASE
             WHEN TRIM(TRIM(c.NUMERO), '0123456789') = '' AND LENGTH(TRIM(c.NUMERO)) <= 18
               THEN CAST(TRIM(c.NUMERO) AS BIGINT)
           END AS DOCTO_TRANSPORTE_ID
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
)
UPDATE NOTA_FISCAL
   SET NOTA_FISCAL_PAI_ID = NULL
 WHERE NOTA_FISCAL_PAI_ID IN (SELECT nf.NOTA_FISCAL_ID
                                FROM NOTA_FISCAL nf
                                JOIN DOCTOS d ON d.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_DEST_PA');
WITH RECURSIVE PARTES (POSICAO, INICIO, PROXIMA, NUMERO) AS (
    SELECT 0, 1, 1, CAST(NULL AS TEXT)
    UNION ALL
    SELECT p.POSICAO + 1,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                ELSE p.INICIO END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) THEN LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) + 2
                ELSE p.PROXIMA + 256 END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO, p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') - 1 - p.INICIO) AS TEXT)
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO) AS TEXT) END
      FROM PARTES p
     WHERE p.PROXIMA <= LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
),
DOCTOS AS (
    SELECT CASE
             WHEN TRIM(TRIM(c.NUMERO), '0123456789') = '' AND LENGTH(TRIM(c.NUMERO)) <= 18
               THEN CAST(TRIM(c.NUMERO) AS BIGINT)
           END AS DOCTO_TRANSPORTE_ID
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
)
UPDATE NOTA_FISCAL_EDI
   SET NOTA_FISCAL_ID     = NULL,
       DATA_TRANSFERENCIA = NULL
 WHERE NOTA_FISCAL_ID IN (SELECT nf.NOTA_FISCAL_ID
                            FROM NOTA_FISCAL nf
                            JOIN DOCTOS d ON d.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_DEST_PA');
WITH RECURSIVE PARTES (POSICAO, INICIO, PROXIMA, NUMERO) AS (
    SELECT 0, 1, 1, CAST(NULL AS TEXT)
    UNION ALL
    SELECT p.POSICAO + 1,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                ELSE p.INICIO END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) THEN LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) + 2
                ELSE p.PROXIMA + 256 END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO, p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') - 1 - p.INICIO) AS TEXT)
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO) AS TEXT) END
      FROM PARTES p
     WHERE p.PROXIMA <= LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
),
DOCTOS AS (
    SELECT CASE
             WHEN TRIM(TRIM(c.NUMERO), '0123456789') = '' AND LENGTH(TRIM(c.NUMERO)) <= 18
               THEN CAST(TRIM(c.NUMERO) AS BIGINT)
           END AS DOCTO_TRANSPORTE_ID
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
)
DELETE FROM DOCTO_TRANSP_SOLICIT_CONTAINER
 WHERE DOCTO_TRANSPORTE_ID IN (SELECT d.DOCTO_TRANSPORTE_ID FROM DOCTOS d)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_DEST_PA');
WITH RECURSIVE PARTES (POSICAO, INICIO, PROXIMA, NUMERO) AS (
    SELECT 0, 1, 1, CAST(NULL AS TEXT)
    UNION ALL
    SELECT p.POSICAO + 1,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                ELSE p.INICIO END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) THEN LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) + 2
                ELSE p.PROXIMA + 256 END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO, p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') - 1 - p.INICIO) AS TEXT)
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO) AS TEXT) END
      FROM PARTES p
     WHERE p.PROXIMA <= LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
),
DOCTOS AS (
    SELECT CASE
             WHEN TRIM(TRIM(c.NUMERO), '0123456789') = '' AND LENGTH(TRIM(c.NUMERO)) <= 18
               THEN CAST(TRIM(c.NUMERO) AS BIGINT)
           END AS DOCTO_TRANSPORTE_ID
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
)
DELETE FROM AGEND_FRAC_DOCTO_TRANSP
 WHERE DOCTO_TRANSPORTE_ID IN (SELECT d.DOCTO_TRANSPORTE_ID FROM DOCTOS d)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_DEST_PA');
WITH RECURSIVE PARTES (POSICAO, INICIO, PROXIMA, NUMERO) AS (
    SELECT 0, 1, 1, CAST(NULL AS TEXT)
    UNION ALL
    SELECT p.POSICAO + 1,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                ELSE p.INICIO END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) THEN LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) + 2
                ELSE p.PROXIMA + 256 END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO, p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') - 1 - p.INICIO) AS TEXT)
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO) AS TEXT) END
      FROM PARTES p
     WHERE p.PROXIMA <= LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
),
DOCTOS AS (
    SELECT CASE
             WHEN TRIM(TRIM(c.NUMERO), '0123456789') = '' AND LENGTH(TRIM(c.NUMERO)) <= 18
               THEN CAST(TRIM(c.NUMERO) AS BIGINT)
           END AS DOCTO_TRANSPORTE_ID
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
)
UPDATE DOCTO_TRANSPORTE
   SET DOCTO_TRANSP_PAI_ID = NULL
 WHERE DOCTO_TRANSP_PAI_ID IN (SELECT d.DOCTO_TRANSPORTE_ID FROM DOCTOS d)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_DEST_PA');
WITH RECURSIVE PARTES (POSICAO, INICIO, PROXIMA, NUMERO) AS (
    SELECT 0, 1, 1, CAST(NULL AS TEXT)
    UNION ALL
    SELECT p.POSICAO + 1,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                ELSE p.INICIO END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) THEN LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) + 2
                ELSE p.PROXIMA + 256 END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO, p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') - 1 - p.INICIO) AS TEXT)
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO) AS TEXT) END
      FROM PARTES p
     WHERE p.PROXIMA <= LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
),
DOCTOS AS (
    SELECT CASE
             WHEN TRIM(TRIM(c.NUMERO), '0123456789') = '' AND LENGTH(TRIM(c.NUMERO)) <= 18
               THEN CAST(TRIM(c.NUMERO) AS BIGINT)
           END AS DOCTO_TRANSPORTE_ID
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
)
DELETE FROM NOTA_FISCAL
 WHERE DOCTO_TRANSPORTE_ID IN (SELECT d.DOCTO_TRANSPORTE_ID FROM DOCTOS d)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_DEST_PA');
WITH RECURSIVE PARTES (POSICAO, INICIO, PROXIMA, NUMERO) AS (
    SELECT 0, 1, 1, CAST(NULL AS TEXT)
    UNION ALL
    SELECT p.POSICAO + 1,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                ELSE p.INICIO END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C')
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) THEN LENGTH(CAST(:lista_docto_transporte_id AS BLOB)) + 2
                ELSE p.PROXIMA + 256 END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') > 0
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO, p.PROXIMA + INSTR(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.PROXIMA, 256), x'2C') - 1 - p.INICIO) AS TEXT)
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
                  THEN CAST(SUBSTR(CAST(:lista_docto_transporte_id AS BLOB), p.INICIO) AS TEXT) END
      FROM PARTES p
     WHERE p.PROXIMA <= LENGTH(CAST(:lista_docto_transporte_id AS BLOB))
),
DOCTOS AS (
    SELECT CASE
             WHEN TRIM(TRIM(c.NUMERO), '0123456789') = '' AND LENGTH(TRIM(c.NUMERO)) <= 18
               THEN CAST(TRIM(c.NUMERO) AS BIGINT)
           END AS DOCTO_TRANSPORTE_ID
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
)
DELETE FROM DOCTO_TRANSPORTE
 WHERE DOCTO_TRANSPORTE_ID IN (SELECT d.DOCTO_TRANSPORTE_ID FROM DOCTOS d)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_DEST_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_EXC_NF_DEST_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_EXC_NF_DEST_PA';

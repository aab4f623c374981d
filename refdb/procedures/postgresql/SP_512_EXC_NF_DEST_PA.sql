-- SP_512_EXC_NF_DEST_PA
-- Parameters: solicit_embarque_container_id, agendamento_frac_id, lista_docto_transporte_id, usuario_internet_id
-- Returns: retorno, Msg_Ret
-- The server's body of the procedure: the same statements as the shared file, with the
-- lists cut by string_to_array instead of a walk over their bytes. Each element is the text
-- between two commas, numbered from 1 in list order (POSICAO); the statements trim the
-- elements and skip the empty ones exactly as the shared body does, and a null list has no
-- elements.
WITH PARTES (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_docto_transporte_id AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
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
WITH PARTES (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_docto_transporte_id AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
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
WITH PARTES (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_docto_transporte_id AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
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
WITH PARTES (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_docto_transporte_id AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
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
WITH PARTES (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_docto_transporte_id AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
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
WITH PARTES (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_docto_transporte_id AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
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
WITH PARTES (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_docto_transporte_id AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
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
WITH PARTES (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_docto_transporte_id AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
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
WITH PARTES (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_docto_transporte_id AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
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

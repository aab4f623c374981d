-- SP_512_EXC_TODAS_NF_PA
-- Parameters: solicit_embarque_container_id, usuario_internet_id, agendamento_frac_id
-- Returns: retorno, Msg_Ret
-- Deletes every invoice of a shipment request - or, when no request is given,
-- of a fractional-cargo scheduling - with its goods and vehicle items, and
-- the transport documents that held them (emptied by the deletion) with all
-- their links to requests and schedulings. A document of the request without
-- any invoice is no invoice's document and stays. The request or scheduling
-- itself stays, with STATUS_NF 'S' (sem notas fiscais); its dates are not
-- touched, as SP_512_ATU_STATUS_NF_PA does not touch them.
-- solicit_embarque_container_id arrives as text ('5'): blanks around it are
-- ignored, and null, '' or '0' mean no request - the scheduling is then the
-- one deleted from. A request given wins: the scheduling is not looked at.
-- The text must be a whole number; the request's integer id is compared with
-- its CAST, never with the text itself.
-- The rows that only point at what is deleted are released rather than
-- deleted, as SP_512_EXC_NF_PA does: an invoice split from a deleted invoice
-- loses its NOTA_FISCAL_PAI_ID, a document split from a deleted document loses
-- its DOCTO_TRANSP_PAI_ID, and an EDI invoice taken over into a deleted
-- invoice is pending again (NOTA_FISCAL_ID and DATA_TRANSFERENCIA null).
-- Children are deleted and references released explicitly: the documents go
-- before their invoices, since afterwards nothing would tell the request's
-- emptied documents from those that were empty before; where the connection
-- does not enforce foreign keys, the invoices and links that the documents
-- leave behind are deleted after them. Answers retorno 0, also when the
-- request or scheduling has no invoice (nothing is deleted then).
-- Refuses with retorno 1 and the message for the user, before anything is
-- deleted: neither a request nor a scheduling; an unknown request (also a
-- text that is not a whole number) or, without a request, an unknown
-- scheduling; a request with a CTAC issued on any of its documents; a
-- scheduling with a document whose CTAC was issued (its own, or that of a
-- document of a request it belongs to). The refusal is kept in
-- RECUSA_PROCEDURE for the length of the call. Always answers one row.
-- usuario_internet_id is accepted and not used: a deleted invoice keeps no
-- trace, and the new status follows from the deletion.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_EXC_TODAS_NF_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
                      AND :agendamento_frac_id IS NULL
                   THEN 'Informe a solicitação de embarque ou o agendamento.'
                 WHEN TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
                      AND (TRIM(TRIM(:solicit_embarque_container_id), '0123456789') <> ''
                           OR NOT EXISTS (SELECT 1
                                            FROM SOLICIT_EMBARQUE_CONTAINER s
                                           WHERE s.SOLICIT_EMBARQUE_CONTAINER_ID = CAST(TRIM(:solicit_embarque_container_id) AS INTEGER)))
                   THEN 'Solicitação de embarque não cadastrada.'
                 WHEN TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
                      AND NOT EXISTS (SELECT 1 FROM AGENDAMENTO_FRAC a WHERE a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id)
                   THEN 'Agendamento não cadastrado.'
                 WHEN TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
                      AND EXISTS (SELECT 1
                                    FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                    JOIN DOCTO_TRANSPORTE dt ON dt.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID
                                   WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = CAST(TRIM(:solicit_embarque_container_id) AS INTEGER)
                                     AND dt.FLAG_CTAC_EMITIDO = 'S')
                   THEN 'CTAC já emitido para esta solicitação. Não é permitido excluir as Notas Fiscais.'
                 WHEN TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
                      AND EXISTS (SELECT 1
                                    FROM AGEND_FRAC_DOCTO_TRANSP a
                                    JOIN DOCTO_TRANSPORTE dt ON dt.DOCTO_TRANSPORTE_ID = a.DOCTO_TRANSPORTE_ID
                                   WHERE a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
                                     AND (dt.FLAG_CTAC_EMITIDO = 'S'
                                          OR EXISTS (SELECT 1
                                                       FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                                       JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l2
                                                         ON l2.SOLICIT_EMBARQUE_CONTAINER_ID = l.SOLICIT_EMBARQUE_CONTAINER_ID
                                                       JOIN DOCTO_TRANSPORTE dt2 ON dt2.DOCTO_TRANSPORTE_ID = l2.DOCTO_TRANSPORTE_ID
                                                      WHERE l.DOCTO_TRANSPORTE_ID = dt.DOCTO_TRANSPORTE_ID
                                                        AND dt2.FLAG_CTAC_EMITIDO = 'S')))
                   THEN 'CTAC já emitido para este agendamento. Não é permitido excluir as Notas Fiscais.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
WITH DOCTOS AS (
    SELECT l.DOCTO_TRANSPORTE_ID
      FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
       AND l.SOLICIT_EMBARQUE_CONTAINER_ID = CAST(TRIM(:solicit_embarque_container_id) AS INTEGER)
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID)
    UNION
    SELECT a.DOCTO_TRANSPORTE_ID
      FROM AGEND_FRAC_DOCTO_TRANSP a
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
       AND a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = a.DOCTO_TRANSPORTE_ID)
)
DELETE FROM ITEM_NOTA_FISCAL
 WHERE NOTA_FISCAL_ID IN (SELECT nf.NOTA_FISCAL_ID
                            FROM NOTA_FISCAL nf
                            JOIN DOCTOS d ON d.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA');
WITH DOCTOS AS (
    SELECT l.DOCTO_TRANSPORTE_ID
      FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
       AND l.SOLICIT_EMBARQUE_CONTAINER_ID = CAST(TRIM(:solicit_embarque_container_id) AS INTEGER)
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID)
    UNION
    SELECT a.DOCTO_TRANSPORTE_ID
      FROM AGEND_FRAC_DOCTO_TRANSP a
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
       AND a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = a.DOCTO_TRANSPORTE_ID)
)
UPDATE NOTA_FISCAL
   SET NOTA_FISCAL_PAI_ID = NULL
 WHERE NOTA_FISCAL_PAI_ID IN (SELECT nf.NOTA_FISCAL_ID
                                FROM NOTA_FISCAL nf
                                JOIN DOCTOS d ON d.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA');
WITH DOCTOS AS (
    SELECT l.DOCTO_TRANSPORTE_ID
      FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
       AND l.SOLICIT_EMBARQUE_CONTAINER_ID = CAST(TRIM(:solicit_embarque_container_id) AS INTEGER)
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID)
    UNION
    SELECT a.DOCTO_TRANSPORTE_ID
      FROM AGEND_FRAC_DOCTO_TRANSP a
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
       AND a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = a.DOCTO_TRANSPORTE_ID)
)
UPDATE NOTA_FISCAL_EDI
   SET NOTA_FISCAL_ID     = NULL,
       DATA_TRANSFERENCIA = NULL
 WHERE NOTA_FISCAL_ID IN (SELECT nf.NOTA_FISCAL_ID
                            FROM NOTA_FISCAL nf
                            JOIN DOCTOS d ON d.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA');
WITH DOCTOS AS (
    SELECT l.DOCTO_TRANSPORTE_ID
      FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
       AND l.SOLICIT_EMBARQUE_CONTAINER_ID = CAST(TRIM(:solicit_embarque_container_id) AS INTEGER)
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID)
    UNION
    SELECT a.DOCTO_TRANSPORTE_ID
      FROM AGEND_FRAC_DOCTO_TRANSP a
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
       AND a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = a.DOCTO_TRANSPORTE_ID)
)
UPDATE DOCTO_TRANSPORTE
   SET DOCTO_TRANSP_PAI_ID = NULL
 WHERE DOCTO_TRANSP_PAI_ID IN (SELECT d.DOCTO_TRANSPORTE_ID FROM DOCTOS d)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA');
WITH DOCTOS AS (
    SELECT l.DOCTO_TRANSPORTE_ID
      FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
       AND l.SOLICIT_EMBARQUE_CONTAINER_ID = CAST(TRIM(:solicit_embarque_container_id) AS INTEGER)
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID)
    UNION
    SELECT a.DOCTO_TRANSPORTE_ID
      FROM AGEND_FRAC_DOCTO_TRANSP a
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
       AND a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = a.DOCTO_TRANSPORTE_ID)
)
DELETE FROM AGEND_FRAC_DOCTO_TRANSP
 WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
   AND DOCTO_TRANSPORTE_ID IN (SELECT d.DOCTO_TRANSPORTE_ID FROM DOCTOS d)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA');
WITH DOCTOS AS (
    SELECT l.DOCTO_TRANSPORTE_ID
      FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
       AND l.SOLICIT_EMBARQUE_CONTAINER_ID = CAST(TRIM(:solicit_embarque_container_id) AS INTEGER)
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID)
    UNION
    SELECT a.DOCTO_TRANSPORTE_ID
      FROM AGEND_FRAC_DOCTO_TRANSP a
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
       AND a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = a.DOCTO_TRANSPORTE_ID)
)
DELETE FROM DOCTO_TRANSP_SOLICIT_CONTAINER
 WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
   AND DOCTO_TRANSPORTE_ID IN (SELECT d.DOCTO_TRANSPORTE_ID FROM DOCTOS d)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA');
WITH DOCTOS AS (
    SELECT l.DOCTO_TRANSPORTE_ID
      FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
       AND l.SOLICIT_EMBARQUE_CONTAINER_ID = CAST(TRIM(:solicit_embarque_container_id) AS INTEGER)
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID)
    UNION
    SELECT a.DOCTO_TRANSPORTE_ID
      FROM AGEND_FRAC_DOCTO_TRANSP a
     WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
       AND a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
       AND EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.DOCTO_TRANSPORTE_ID = a.DOCTO_TRANSPORTE_ID)
)
DELETE FROM DOCTO_TRANSPORTE
 WHERE DOCTO_TRANSPORTE_ID IN (SELECT d.DOCTO_TRANSPORTE_ID FROM DOCTOS d)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA');
DELETE FROM NOTA_FISCAL
 WHERE DOCTO_TRANSPORTE_ID IN (SELECT l.DOCTO_TRANSPORTE_ID
                                 FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
                                  AND l.SOLICIT_EMBARQUE_CONTAINER_ID = CAST(TRIM(:solicit_embarque_container_id) AS INTEGER)
                               UNION
                               SELECT a.DOCTO_TRANSPORTE_ID
                                 FROM AGEND_FRAC_DOCTO_TRANSP a
                                WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
                                  AND a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id)
   AND NOT EXISTS (SELECT 1 FROM DOCTO_TRANSPORTE dt WHERE dt.DOCTO_TRANSPORTE_ID = NOTA_FISCAL.DOCTO_TRANSPORTE_ID)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA');
DELETE FROM DOCTO_TRANSP_SOLICIT_CONTAINER
 WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
   AND SOLICIT_EMBARQUE_CONTAINER_ID = CAST(TRIM(:solicit_embarque_container_id) AS INTEGER)
   AND NOT EXISTS (SELECT 1 FROM DOCTO_TRANSPORTE dt WHERE dt.DOCTO_TRANSPORTE_ID = DOCTO_TRANSP_SOLICIT_CONTAINER.DOCTO_TRANSPORTE_ID)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA');
DELETE FROM AGEND_FRAC_DOCTO_TRANSP
 WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
   AND AGENDAMENTO_FRAC_ID = :agendamento_frac_id
   AND NOT EXISTS (SELECT 1 FROM DOCTO_TRANSPORTE dt WHERE dt.DOCTO_TRANSPORTE_ID = AGEND_FRAC_DOCTO_TRANSP.DOCTO_TRANSPORTE_ID)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA');
UPDATE SOLICIT_EMBARQUE_CONTAINER
   SET STATUS_NF = 'S'
 WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') <> ''
   AND SOLICIT_EMBARQUE_CONTAINER_ID = CAST(TRIM(:solicit_embarque_container_id) AS INTEGER)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA');
UPDATE AGENDAMENTO_FRAC
   SET STATUS_NF = 'S'
 WHERE TRIM(COALESCE(:solicit_embarque_container_id, ''), ' 0') = ''
   AND AGENDAMENTO_FRAC_ID = :agendamento_frac_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_EXC_TODAS_NF_PA';

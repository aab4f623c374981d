-- SP_512_EXC_NF_PA
-- Parameters: nota_fiscal_id, usuario_internet_id
-- Returns: retorno, Msg_Ret
-- Deletes an invoice with its goods and vehicle items. When its transport
-- document has no other invoice, the document goes too, with its links to a
-- request or scheduling. The rows that only point at what is deleted are
-- released rather than deleted: an invoice split from this one loses its
-- NOTA_FISCAL_PAI_ID, a document split from the deleted document loses its
-- DOCTO_TRANSP_PAI_ID, and an EDI invoice taken over into this one is pending
-- again (NOTA_FISCAL_EDI.NOTA_FISCAL_ID and DATA_TRANSFERENCIA null). Children are deleted and
-- references released explicitly, so the deletion is the same whether or not
-- the connection enforces foreign keys; the document is deleted before the
-- invoice because afterwards nothing would lead to it. Answers retorno 0.
-- The request's or scheduling's STATUS_NF and the document totals are left
-- to SP_512_ATU_STATUS_NF_PA and SP_512_ALT_VAL_NF_DEST_PA.
-- An invoice that is not there (deleted by an earlier call) is answered
-- retorno 0 with nothing deleted: a registration sent again with the same
-- matrix, whose emptied row still names the invoice, deletes it again.
-- Refuses with retorno 1 and the message for the user: a null invoice; an
-- invoice whose document, or any document of its request, has a CTAC issued. The refusal is decided before the deletion and kept in
-- RECUSA_PROCEDURE for the length of the call. Always answers one row.
-- usuario_internet_id is accepted and not used: a deleted invoice keeps no
-- trace.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_EXC_NF_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN :nota_fiscal_id IS NULL
                   THEN 'Nota Fiscal não cadastrada.'
                 WHEN EXISTS (SELECT 1
                                FROM NOTA_FISCAL nf
                                JOIN DOCTO_TRANSPORTE dt ON dt.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID
                               WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id
                                 AND (dt.FLAG_CTAC_EMITIDO = 'S'
                                      OR EXISTS (SELECT 1
                                                   FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                                   JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l2
                                                     ON l2.SOLICIT_EMBARQUE_CONTAINER_ID = l.SOLICIT_EMBARQUE_CONTAINER_ID
                                                   JOIN DOCTO_TRANSPORTE dt2 ON dt2.DOCTO_TRANSPORTE_ID = l2.DOCTO_TRANSPORTE_ID
                                                  WHERE l.DOCTO_TRANSPORTE_ID = dt.DOCTO_TRANSPORTE_ID
                                                    AND dt2.FLAG_CTAC_EMITIDO = 'S')))
                   THEN 'CTAC já emitido para esta Nota Fiscal. Não é permitido excluí-la.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
DELETE FROM ITEM_NOTA_FISCAL
 WHERE NOTA_FISCAL_ID = :nota_fiscal_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_PA');
UPDATE NOTA_FISCAL
   SET NOTA_FISCAL_PAI_ID = NULL
 WHERE NOTA_FISCAL_PAI_ID = :nota_fiscal_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_PA');
UPDATE NOTA_FISCAL_EDI
   SET NOTA_FISCAL_ID = NULL,
       DATA_TRANSFERENCIA = NULL
 WHERE NOTA_FISCAL_ID = :nota_fiscal_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_PA');
DELETE FROM DOCTO_TRANSP_SOLICIT_CONTAINER
 WHERE DOCTO_TRANSPORTE_ID IN (SELECT nf.DOCTO_TRANSPORTE_ID
                                 FROM NOTA_FISCAL nf
                                WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id
                                  AND NOT EXISTS (SELECT 1
                                                    FROM NOTA_FISCAL o
                                                   WHERE o.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID
                                                     AND o.NOTA_FISCAL_ID <> nf.NOTA_FISCAL_ID))
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_PA');
DELETE FROM AGEND_FRAC_DOCTO_TRANSP
 WHERE DOCTO_TRANSPORTE_ID IN (SELECT nf.DOCTO_TRANSPORTE_ID
                                 FROM NOTA_FISCAL nf
                                WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id
                                  AND NOT EXISTS (SELECT 1
                                                    FROM NOTA_FISCAL o
                                                   WHERE o.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID
                                                     AND o.NOTA_FISCAL_ID <> nf.NOTA_FISCAL_ID))
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_PA');
UPDATE DOCTO_TRANSPORTE
   SET DOCTO_TRANSP_PAI_ID = NULL
 WHERE DOCTO_TRANSP_PAI_ID IN (SELECT nf.DOCTO_TRANSPORTE_ID
                                 FROM NOTA_FISCAL nf
                                WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id
                                  AND NOT EXISTS (SELECT 1
                                                    FROM NOTA_FISCAL o
                                                   WHERE o.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID
                                                     AND o.NOTA_FISCAL_ID <> nf.NOTA_FISCAL_ID))
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_PA');
DELETE FROM DOCTO_TRANSPORTE
 WHERE DOCTO_TRANSPORTE_ID IN (SELECT nf.DOCTO_TRANSPORTE_ID
                                 FROM NOTA_FISCAL nf
                                WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id
                                  AND NOT EXISTS (SELECT 1
                                                    FROM NOTA_FISCAL o
                                                   WHERE o.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID
                                                     AND o.NOTA_FISCAL_ID <> nf.NOTA_FISCAL_ID))
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_PA');
DELETE FROM NOTA_FISCAL
 WHERE NOTA_FISCAL_ID = :nota_fiscal_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_NF_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_EXC_NF_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_EXC_NF_PA';

-- SP_512_ALT_VAL_NF_DEST_PA
-- Parameters: docto_transporte_id, usuario_internet_id
-- Returns: retorno, Msg_Ret
-- Recomputes the totals of a recipient's transport document from its
-- invoices, after an invoice was stored, altered or deleted: PESO_TOTAL,
-- VOLUME_TOTAL, NUM_VOLUMES_TOTAL, VAL_MERCADORIA_TOTAL and
-- VAL_AVERB_SEGURO_TOTAL become the sums of PESO_CARGA, VOLUME, NUM_VOLUMES,
-- VAL_MERCADORIA and VAL_AVERB_SEGURO over the document's invoices (the
-- amounts rounded to the 2 decimals of their columns; invoices without a value
-- add nothing, and a total with no value to add up is null), with the user and
-- the date of the change. Answers retorno 0.
-- Refuses with retorno 1 and the message for the user an unknown (or null)
-- document. The refusal is decided before the change and kept in
-- RECUSA_PROCEDURE for the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_ALT_VAL_NF_DEST_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1 FROM DOCTO_TRANSPORTE dt WHERE dt.DOCTO_TRANSPORTE_ID = :docto_transporte_id)
                   THEN 'Documento de transporte não cadastrado.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
UPDATE DOCTO_TRANSPORTE
   SET PESO_TOTAL             = (SELECT ROUND(SUM(nf.PESO_CARGA), 2)
                                   FROM NOTA_FISCAL nf
                                  WHERE nf.DOCTO_TRANSPORTE_ID = DOCTO_TRANSPORTE.DOCTO_TRANSPORTE_ID),
       VOLUME_TOTAL           = (SELECT ROUND(SUM(nf.VOLUME), 2)
                                   FROM NOTA_FISCAL nf
                                  WHERE nf.DOCTO_TRANSPORTE_ID = DOCTO_TRANSPORTE.DOCTO_TRANSPORTE_ID),
       NUM_VOLUMES_TOTAL      = (SELECT SUM(nf.NUM_VOLUMES)
                                   FROM NOTA_FISCAL nf
                                  WHERE nf.DOCTO_TRANSPORTE_ID = DOCTO_TRANSPORTE.DOCTO_TRANSPORTE_ID),
       VAL_MERCADORIA_TOTAL   = (SELECT ROUND(SUM(nf.VAL_MERCADORIA), 2)
                                   FROM NOTA_FISCAL nf
                                  WHERE nf.DOCTO_TRANSPORTE_ID = DOCTO_TRANSPORTE.DOCTO_TRANSPORTE_ID),
       VAL_AVERB_SEGURO_TOTAL = (SELECT ROUND(SUM(nf.VAL_AVERB_SEGURO), 2)
                                   FROM NOTA_FISCAL nf
                                  WHERE nf.DOCTO_TRANSPORTE_ID = DOCTO_TRANSPORTE.DOCTO_TRANSPORTE_ID),
       USUARIO_INTERNET_ID    = :usuario_internet_id,
       DATA_ALTERACAO         = GETDATE()
 WHERE DOCTO_TRANSPORTE_ID = :docto_transporte_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ALT_VAL_NF_DEST_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_ALT_VAL_NF_DEST_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_ALT_VAL_NF_DEST_PA';

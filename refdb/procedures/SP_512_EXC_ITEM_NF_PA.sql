-- SP_512_EXC_ITEM_NF_PA
-- Parameters: item_nota_fiscal_id, usuario_internet_id
-- Returns: retorno, Msg_Ret
-- Deletes a goods item of an invoice. Answers retorno 0.
-- Refuses with retorno 1 and the message for the user: an unknown item id,
-- or the id of a vehicle item (SP_512_EXC_ITEM_NF_VEIC_PA deletes those); an
-- item of an invoice whose request (or transport document) already has a
-- CTAC issued. The refusal is decided before the deletion and kept in
-- RECUSA_PROCEDURE for the length of the call. Always answers one row.
-- usuario_internet_id is accepted and not used: a deleted item keeps no trace.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_EXC_ITEM_NF_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1
                                    FROM ITEM_NOTA_FISCAL i
                                   WHERE i.ITEM_NOTA_FISCAL_ID = :item_nota_fiscal_id
                                     AND i.TIPO_ITEM = 'M')
                   THEN 'Item da Nota Fiscal não cadastrado.'
                 WHEN EXISTS (SELECT 1
                                FROM ITEM_NOTA_FISCAL i
                                JOIN NOTA_FISCAL nf      ON nf.NOTA_FISCAL_ID = i.NOTA_FISCAL_ID
                                JOIN DOCTO_TRANSPORTE dt ON dt.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID
                               WHERE i.ITEM_NOTA_FISCAL_ID = :item_nota_fiscal_id
                                 AND (dt.FLAG_CTAC_EMITIDO = 'S'
                                      OR EXISTS (SELECT 1
                                                   FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                                   JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l2
                                                     ON l2.SOLICIT_EMBARQUE_CONTAINER_ID = l.SOLICIT_EMBARQUE_CONTAINER_ID
                                                   JOIN DOCTO_TRANSPORTE dt2 ON dt2.DOCTO_TRANSPORTE_ID = l2.DOCTO_TRANSPORTE_ID
                                                  WHERE l.DOCTO_TRANSPORTE_ID = dt.DOCTO_TRANSPORTE_ID
                                                    AND dt2.FLAG_CTAC_EMITIDO = 'S')))
                   THEN 'CTAC já emitido para esta Nota Fiscal. Não é permitido alterar os seus itens.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
DELETE FROM ITEM_NOTA_FISCAL
 WHERE ITEM_NOTA_FISCAL_ID = :item_nota_fiscal_id
   AND TIPO_ITEM = 'M'
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_EXC_ITEM_NF_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_EXC_ITEM_NF_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_EXC_ITEM_NF_PA';

-- SP_512_ALT_ITEM_NF_PA1
-- Parameters: item_nota_fiscal_id, desc_item, ncm_id, unidade, quantidade, usuario_internet_id
-- Returns: retorno, Msg_Ret
-- Alters a goods item of an invoice: item text, NCM, unit and quantity are
-- replaced by the values given (blank texts stored as null), with the user and
-- the date of the change. Answers retorno 0.
-- Refuses with retorno 1 and the message for the user: an unknown item id,
-- or the id of a vehicle item (SP_512_ALT_ITEM_NF_VEIC_PA alters those); an
-- item of an invoice whose request (or transport document) already has a
-- CTAC issued; an item with nothing in it; an item text over 40 or a unit
-- over 30 characters; an unknown NCM; a quantity that is not above zero.
-- The refusal is decided before the change and kept in RECUSA_PROCEDURE for
-- the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_ALT_ITEM_NF_PA1', 1, v.MSG_RET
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
                 WHEN COALESCE(TRIM(:desc_item), '') = '' AND :ncm_id IS NULL
                      AND COALESCE(TRIM(:unidade), '') = '' AND :quantidade IS NULL
                   THEN 'Item da Nota Fiscal sem dados: informe o item, o NCM, a unidade ou a quantidade.'
                 WHEN LENGTH(TRIM(:desc_item)) > 40
                   THEN 'O item da Nota Fiscal deve ter no máximo 40 caracteres.'
                 WHEN :ncm_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM NCM n WHERE n.NCM_ID = :ncm_id)
                   THEN 'NCM não cadastrado.'
                 WHEN LENGTH(TRIM(:unidade)) > 30
                   THEN 'A unidade do item da Nota Fiscal deve ter no máximo 30 caracteres.'
                 WHEN :quantidade <= 0
                   THEN 'A quantidade do item da Nota Fiscal deve ser maior que zero.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
UPDATE ITEM_NOTA_FISCAL
   SET DESC_ITEM           = NULLIF(TRIM(:desc_item), ''),
       NCM_ID              = :ncm_id,
       UNIDADE             = NULLIF(TRIM(:unidade), ''),
       QUANTIDADE          = :quantidade,
       USUARIO_INTERNET_ID = :usuario_internet_id,
       DATA_ALTERACAO      = GETDATE()
 WHERE ITEM_NOTA_FISCAL_ID = :item_nota_fiscal_id
   AND TIPO_ITEM = 'M'
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ALT_ITEM_NF_PA1');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_ALT_ITEM_NF_PA1';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_ALT_ITEM_NF_PA1';

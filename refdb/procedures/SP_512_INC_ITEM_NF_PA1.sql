-- SP_512_INC_ITEM_NF_PA1
-- Parameters: nota_fiscal_id, desc_item, ncm_id, unidade, quantidade, usuario_internet_id
-- Returns: retorno, Msg_Ret, item_nota_fiscal_id
-- Inserts a goods item (TIPO_ITEM 'M') into an invoice: item text, NCM, unit
-- and quantity; blank texts are stored as null. Answers retorno 0 and the new
-- item's id, which SP_512_CON_ITEM_NF_PA then lists.
-- An NCM-only item (item text, unit and quantity all empty) is inserted once
-- per invoice and NCM: when the invoice already has an NCM-only item with the
-- same NCM, nothing is inserted and that item's id is answered, with
-- retorno 0. The registration sends such an item on every save of an invoice
-- that has an NCM and no item list, and this keeps it from piling up.
-- Refuses with retorno 1, the message for the user and a null id: an unknown
-- invoice; an invoice of a request (or transport document) with a CTAC
-- already issued; an item with nothing in it; an item text over 40 or a unit
-- over 30 characters; an unknown NCM; a quantity that is not above zero.
-- The refusal is decided before the insert and kept in RECUSA_PROCEDURE for
-- the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_INC_ITEM_NF_PA1', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id)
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
INSERT INTO ITEM_NOTA_FISCAL (NOTA_FISCAL_ID, TIPO_ITEM, DESC_ITEM, NCM_ID, UNIDADE, QUANTIDADE, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT nf.NOTA_FISCAL_ID, 'M', NULLIF(TRIM(:desc_item), ''), :ncm_id, NULLIF(TRIM(:unidade), ''), :quantidade,
       :usuario_internet_id, GETDATE()
  FROM NOTA_FISCAL nf
 WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_INC_ITEM_NF_PA1')
   AND NOT (COALESCE(TRIM(:desc_item), '') = '' AND COALESCE(TRIM(:unidade), '') = '' AND :quantidade IS NULL
            AND EXISTS (SELECT 1
                          FROM ITEM_NOTA_FISCAL i
                         WHERE i.NOTA_FISCAL_ID = nf.NOTA_FISCAL_ID
                           AND i.TIPO_ITEM = 'M'
                           AND i.NCM_ID = :ncm_id
                           AND i.DESC_ITEM IS NULL
                           AND i.UNIDADE IS NULL
                           AND i.QUANTIDADE IS NULL));
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret,
       CASE
         WHEN r.RETORNO IS NULL
           THEN (SELECT CASE
                          WHEN COALESCE(TRIM(:desc_item), '') = '' AND COALESCE(TRIM(:unidade), '') = ''
                               AND :quantidade IS NULL
                            THEN MIN(i.ITEM_NOTA_FISCAL_ID)
                          ELSE MAX(i.ITEM_NOTA_FISCAL_ID)
                        END
                   FROM ITEM_NOTA_FISCAL i
                  WHERE i.NOTA_FISCAL_ID = :nota_fiscal_id
                    AND i.TIPO_ITEM = 'M'
                    AND i.DESC_ITEM IS NOT DISTINCT FROM NULLIF(TRIM(:desc_item), '')
                    AND i.NCM_ID IS NOT DISTINCT FROM :ncm_id
                    AND i.UNIDADE IS NOT DISTINCT FROM NULLIF(TRIM(:unidade), '')
                    AND i.QUANTIDADE IS NOT DISTINCT FROM :quantidade)
       END AS item_nota_fiscal_id
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_INC_ITEM_NF_PA1';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_INC_ITEM_NF_PA1';

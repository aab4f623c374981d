-- SP_512_CON_ITEM_NF_PA
-- Parameters: nota_fiscal_id
-- Returns: item_nota_fiscal_id, desc_item, cod_ncm, unidade, quantidade, ncm_id
-- Goods items of one invoice in the order of the item matrix: identifier,
-- item text, NCM code as the user types it (4 digits), unit, quantity and
-- NCM identifier. Vehicle items are answered by SP_512_CON_ITEM_NF_VEIC_PA.
-- No row when the invoice has no goods items.
SELECT i.ITEM_NOTA_FISCAL_ID AS item_nota_fiscal_id,
       i.DESC_ITEM           AS desc_item,
       n.COD_NCM             AS cod_ncm,
       i.UNIDADE             AS unidade,
       i.QUANTIDADE          AS quantidade,
       i.NCM_ID              AS ncm_id
  FROM ITEM_NOTA_FISCAL i
  LEFT JOIN NCM n ON n.NCM_ID = i.NCM_ID
 WHERE i.NOTA_FISCAL_ID = :nota_fiscal_id
   AND i.TIPO_ITEM = 'M'
 ORDER BY i.ITEM_NOTA_FISCAL_ID;

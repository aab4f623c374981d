-- SP_512_CON_ITEM_NF_VEIC_PA
-- Parameters: nota_fiscal_id
-- Returns: item_nota_fiscal_id, marca, contramarca, chassis
-- Vehicles carried under one invoice, in the order of the vehicle item
-- matrix: item identifier, marca, contramarca and chassis.
-- No row when the invoice lists no vehicles.
SELECT i.ITEM_NOTA_FISCAL_ID AS item_nota_fiscal_id,
       i.MARCA               AS marca,
       i.CONTRAMARCA         AS contramarca,
       i.CHASSIS             AS chassis
  FROM ITEM_NOTA_FISCAL i
 WHERE i.NOTA_FISCAL_ID = :nota_fiscal_id
   AND i.TIPO_ITEM = 'V'
 ORDER BY i.ITEM_NOTA_FISCAL_ID;

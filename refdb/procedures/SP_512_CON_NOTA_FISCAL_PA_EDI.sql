-- SP_512_CON_NOTA_FISCAL_PA_EDI
-- Parameters: nota_fiscal_edi_id, booking_id
-- Returns: TAB_TIPO_PRODUTO_ID, desc_tipo_produto, serie, sub_serie, val_averb_seguro
-- The values of an EDI invoice that the takeover copies into the new invoice
-- besides those the user saw in the selection: the product type (its id and
-- description - the description becomes the kind of goods), the series, the
-- sub-series and the insured value. Columns are null where the EDI invoice
-- came without them (and the description when it has no product type). An
-- EDI invoice already taken over is answered all the same. No row for an
-- unknown (or null) id.
-- booking_id is accepted for the caller and not used: the EDI invoice alone
-- gives the values.
SELECT e.TAB_TIPO_PRODUTO_ID  AS TAB_TIPO_PRODUTO_ID,
       tp.DESC_TIPO_PRODUTO   AS desc_tipo_produto,
       e.SERIE                AS serie,
       e.SUB_SERIE            AS sub_serie,
       e.VAL_AVERB_SEGURO     AS val_averb_seguro
  FROM NOTA_FISCAL_EDI e
  LEFT JOIN TAB_TIPO_PRODUTO tp ON tp.TAB_TIPO_PRODUTO_ID = e.TAB_TIPO_PRODUTO_ID
 WHERE e.NOTA_FISCAL_EDI_ID = :nota_fiscal_edi_id;

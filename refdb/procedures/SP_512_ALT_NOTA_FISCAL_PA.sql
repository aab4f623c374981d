-- SP_512_ALT_NOTA_FISCAL_PA
-- Parameters: nota_fiscal_id, docto_transporte_id, num_nota_fiscal, num_volumes, peso_carga, serie, sub_serie, tab_tipo_produto_id, val_averb_seguro, val_mercadoria, volume, tipo_mercadoria, usuario_internet_id, tipo_proposta_id, booking_id
-- Returns: retorno, Msg_Ret, docto_transp_pai_id, nota_fiscal_filha_id
-- Alters an invoice: number, series, sub-series, product type, kind of goods,
-- weight, cubic volume, number of packages, value of the goods and insured
-- value are replaced by the values given (texts trimmed, a blank or null
-- value stored as null), with the user and the date of the change. The
-- invoice stays under its document and keeps its NCM; FLAG_CONFIRMA_VALOR is
-- 'S' again, since the registration has the user confirm differing values
-- before it stores anything.
-- Answers retorno 0 with what the registration needs to know of the split of
-- the invoice: DOCTO_TRANSP_PAI_ID of the invoice's document (the document it
-- was split from) and the smallest id of an invoice split from this one
-- (NOTA_FISCAL_PAI_ID = this invoice) - each null when there is none.
-- Refuses with retorno 1, the message for the user and null ids: an unknown
-- (or null) invoice; an invoice that is not under the document given (when
-- one is given); an invoice whose document or request has a CTAC issued; then
-- the refusals of SP_512_INC_NOTA_FISCAL_PA: an unknown product type, a
-- missing number (unless proposal type 95 or family 44), texts over their
-- sizes, negative amounts.
-- The refusal is decided before the change and kept in RECUSA_PROCEDURE for
-- the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_ALT_NOTA_FISCAL_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id)
                   THEN 'Nota Fiscal não cadastrada.'
                 WHEN :docto_transporte_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1
                                        FROM NOTA_FISCAL nf
                                       WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id
                                         AND nf.DOCTO_TRANSPORTE_ID = :docto_transporte_id)
                   THEN 'A Nota Fiscal não pertence a este documento de transporte.'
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
                   THEN 'CTAC já emitido para esta Nota Fiscal. Não é permitido alterá-la.'
                 WHEN :tab_tipo_produto_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1 FROM TAB_TIPO_PRODUTO tp WHERE tp.TAB_TIPO_PRODUTO_ID = :tab_tipo_produto_id)
                   THEN 'Tipo de produto não cadastrado.'
                 WHEN COALESCE(TRIM(:num_nota_fiscal), '') = ''
                      AND COALESCE(:tipo_proposta_id, 0) <> 95
                      AND NOT EXISTS (SELECT 1
                                        FROM BOOKING b
                                        JOIN PROPOSTA_COMERCIAL pc ON pc.PROPOSTA_COMERCIAL_ID = b.PROPOSTA_COMERCIAL_ID
                                       WHERE b.BOOKING_ID = :booking_id
                                         AND pc.FAMILIA_PRODUTO_ID = 44)
                   THEN 'Informe o número da Nota Fiscal.'
                 WHEN LENGTH(TRIM(:num_nota_fiscal)) > 10
                   THEN 'O número da Nota Fiscal deve ter no máximo 10 caracteres.'
                 WHEN LENGTH(TRIM(:serie)) > 10
                   THEN 'A série da Nota Fiscal deve ter no máximo 10 caracteres.'
                 WHEN LENGTH(TRIM(:sub_serie)) > 10
                   THEN 'A subsérie da Nota Fiscal deve ter no máximo 10 caracteres.'
                 WHEN LENGTH(TRIM(:tipo_mercadoria)) > 60
                   THEN 'O tipo de mercadoria da Nota Fiscal deve ter no máximo 60 caracteres.'
                 WHEN :num_volumes < 0
                   THEN 'A quantidade de volumes da Nota Fiscal não pode ser negativa.'
                 WHEN :peso_carga < 0
                   THEN 'O peso da Nota Fiscal não pode ser negativo.'
                 WHEN :volume < 0
                   THEN 'O volume da Nota Fiscal não pode ser negativo.'
                 WHEN :val_mercadoria < 0
                   THEN 'O valor da mercadoria da Nota Fiscal não pode ser negativo.'
                 WHEN :val_averb_seguro < 0
                   THEN 'O valor de averbação do seguro da Nota Fiscal não pode ser negativo.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
UPDATE NOTA_FISCAL
   SET NUM_NOTA_FISCAL     = NULLIF(TRIM(:num_nota_fiscal), ''),
       SERIE               = NULLIF(TRIM(:serie), ''),
       SUB_SERIE           = NULLIF(TRIM(:sub_serie), ''),
       TIPO_MERCADORIA     = NULLIF(TRIM(:tipo_mercadoria), ''),
       TAB_TIPO_PRODUTO_ID = :tab_tipo_produto_id,
       PESO_CARGA          = :peso_carga,
       VOLUME              = :volume,
       NUM_VOLUMES         = :num_volumes,
       VAL_MERCADORIA      = :val_mercadoria,
       VAL_AVERB_SEGURO    = :val_averb_seguro,
       FLAG_CONFIRMA_VALOR = 'S',
       USUARIO_INTERNET_ID = :usuario_internet_id,
       DATA_ALTERACAO      = GETDATE()
 WHERE NOTA_FISCAL_ID = :nota_fiscal_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ALT_NOTA_FISCAL_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret,
       CASE
         WHEN r.RETORNO IS NULL
           THEN (SELECT dt.DOCTO_TRANSP_PAI_ID
                   FROM NOTA_FISCAL nf
                   JOIN DOCTO_TRANSPORTE dt ON dt.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID
                  WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id)
       END AS docto_transp_pai_id,
       CASE
         WHEN r.RETORNO IS NULL
           THEN (SELECT MIN(f.NOTA_FISCAL_ID) FROM NOTA_FISCAL f WHERE f.NOTA_FISCAL_PAI_ID = :nota_fiscal_id)
       END AS nota_fiscal_filha_id
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_ALT_NOTA_FISCAL_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_ALT_NOTA_FISCAL_PA';

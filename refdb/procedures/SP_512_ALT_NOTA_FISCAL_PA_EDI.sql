-- SP_512_ALT_NOTA_FISCAL_PA_EDI
-- Parameters: nota_fiscal_edi_id, docto_transporte_id, num_nota_fiscal, num_volumes, peso_carga, serie, sub_serie, tab_tipo_produto_id, val_averb_seguro, val_declarado, volume, desc_tipo_produto, usuario_internet_id, booking_id
-- Returns: retorno, Msg_Ret, docto_transp_pai_id, nota_fiscal_filha_id
-- Takes an EDI invoice over: inserts an invoice under the recipient's
-- transport document given (usually just created by SP_512_INC_NF_EDI_DEST_PA)
-- with the values given - number, series, sub-series, product type, weight,
-- cubic volume, number of packages and insured value; the declared value as
-- the value of the goods (VAL_MERCADORIA) and the product type's description
-- as the kind of goods (TIPO_MERCADORIA) - texts trimmed, a blank text stored
-- as null, with the user and the date. The invoice takes the EDI invoice's
-- NCM, and FLAG_CONFIRMA_VALOR 'S' as every stored invoice gets it;
-- STATUS_NF is left to SP_512_ATU_STATUS_NF_PA and the document's totals to
-- SP_512_ALT_VAL_NF_DEST_PA. The EDI invoice is then marked as taken over:
-- NOTA_FISCAL_ID is the new invoice (the document's newest, just written),
-- DATA_TRANSFERENCIA the date and USUARIO_INTERNET_ID the user; it is no
-- longer pending.
-- Answers retorno 0 with what the registration needs to know of the split of
-- the invoice, as SP_512_ALT_NOTA_FISCAL_PA does: DOCTO_TRANSP_PAI_ID of the
-- document (the document it was split from, null when none) and null for
-- nota_fiscal_filha_id, since nothing was split from a new invoice yet.
-- Refuses with retorno 1, the message for the user and null ids: an unknown
-- (or null) EDI invoice; an EDI invoice already taken over (named by its
-- number); an unknown (or null) document; a document with a CTAC issued, its
-- own or that of any document of a request it belongs to; an unknown product
-- type (it would break the invoice's reference); a number, series or
-- sub-series over 10 or a product description over 60 characters; a negative
-- number of packages, weight, volume, declared value or insured value.
-- The refusal is decided before the writes and kept in RECUSA_PROCEDURE for
-- the length of the call. Always answers one row.
-- booking_id is accepted for the caller and not used: the EDI invoice has its
-- number, so the proposal's rules for invoices without a number do not apply.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_ALT_NOTA_FISCAL_PA_EDI', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1 FROM NOTA_FISCAL_EDI e WHERE e.NOTA_FISCAL_EDI_ID = :nota_fiscal_edi_id)
                   THEN 'Nota Fiscal EDI não cadastrada.'
                 WHEN EXISTS (SELECT 1
                                FROM NOTA_FISCAL_EDI e
                               WHERE e.NOTA_FISCAL_EDI_ID = :nota_fiscal_edi_id
                                 AND e.NOTA_FISCAL_ID IS NOT NULL)
                   THEN 'A Nota Fiscal EDI '
                        || (SELECT e.NUM_NOTA_FISCAL FROM NOTA_FISCAL_EDI e WHERE e.NOTA_FISCAL_EDI_ID = :nota_fiscal_edi_id)
                        || ' já foi transferida.'
                 WHEN NOT EXISTS (SELECT 1 FROM DOCTO_TRANSPORTE dt WHERE dt.DOCTO_TRANSPORTE_ID = :docto_transporte_id)
                   THEN 'Documento de transporte não cadastrado.'
                 WHEN EXISTS (SELECT 1
                                FROM DOCTO_TRANSPORTE dt
                               WHERE dt.DOCTO_TRANSPORTE_ID = :docto_transporte_id
                                 AND (dt.FLAG_CTAC_EMITIDO = 'S'
                                      OR EXISTS (SELECT 1
                                                   FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                                   JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l2
                                                     ON l2.SOLICIT_EMBARQUE_CONTAINER_ID = l.SOLICIT_EMBARQUE_CONTAINER_ID
                                                   JOIN DOCTO_TRANSPORTE dt2 ON dt2.DOCTO_TRANSPORTE_ID = l2.DOCTO_TRANSPORTE_ID
                                                  WHERE l.DOCTO_TRANSPORTE_ID = dt.DOCTO_TRANSPORTE_ID
                                                    AND dt2.FLAG_CTAC_EMITIDO = 'S')))
                   THEN 'CTAC já emitido para este documento de transporte. Não é permitido incluir Notas Fiscais.'
                 WHEN :tab_tipo_produto_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1 FROM TAB_TIPO_PRODUTO tp WHERE tp.TAB_TIPO_PRODUTO_ID = :tab_tipo_produto_id)
                   THEN 'Tipo de produto não cadastrado.'
                 WHEN LENGTH(TRIM(:num_nota_fiscal)) > 10
                   THEN 'O número da Nota Fiscal deve ter no máximo 10 caracteres.'
                 WHEN LENGTH(TRIM(:serie)) > 10
                   THEN 'A série da Nota Fiscal deve ter no máximo 10 caracteres.'
                 WHEN LENGTH(TRIM(:sub_serie)) > 10
                   THEN 'A subsérie da Nota Fiscal deve ter no máximo 10 caracteres.'
                 WHEN LENGTH(TRIM(:desc_tipo_produto)) > 60
                   THEN 'O tipo de mercadoria da Nota Fiscal deve ter no máximo 60 caracteres.'
                 WHEN :num_volumes < 0
                   THEN 'A quantidade de volumes da Nota Fiscal não pode ser negativa.'
                 WHEN :peso_carga < 0
                   THEN 'O peso da Nota Fiscal não pode ser negativo.'
                 WHEN :volume < 0
                   THEN 'O volume da Nota Fiscal não pode ser negativo.'
                 WHEN :val_declarado < 0
                   THEN 'O valor declarado da Nota Fiscal não pode ser negativo.'
                 WHEN :val_averb_seguro < 0
                   THEN 'O valor de averbação do seguro da Nota Fiscal não pode ser negativo.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
INSERT INTO NOTA_FISCAL (DOCTO_TRANSPORTE_ID, NUM_NOTA_FISCAL, SERIE, SUB_SERIE, TIPO_MERCADORIA, TAB_TIPO_PRODUTO_ID, NCM_ID,
                         PESO_CARGA, VOLUME, NUM_VOLUMES, VAL_MERCADORIA, VAL_AVERB_SEGURO, FLAG_CONFIRMA_VALOR,
                         USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT dt.DOCTO_TRANSPORTE_ID, NULLIF(TRIM(:num_nota_fiscal), ''), NULLIF(TRIM(:serie), ''), NULLIF(TRIM(:sub_serie), ''),
       NULLIF(TRIM(:desc_tipo_produto), ''), :tab_tipo_produto_id, e.NCM_ID,
       :peso_carga, :volume, :num_volumes, :val_declarado, :val_averb_seguro, 'S',
       :usuario_internet_id, GETDATE()
  FROM DOCTO_TRANSPORTE dt
  JOIN NOTA_FISCAL_EDI e ON e.NOTA_FISCAL_EDI_ID = :nota_fiscal_edi_id
 WHERE dt.DOCTO_TRANSPORTE_ID = :docto_transporte_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ALT_NOTA_FISCAL_PA_EDI');
UPDATE NOTA_FISCAL_EDI
   SET NOTA_FISCAL_ID      = (SELECT MAX(nf.NOTA_FISCAL_ID)
                                FROM NOTA_FISCAL nf
                               WHERE nf.DOCTO_TRANSPORTE_ID = :docto_transporte_id),
       DATA_TRANSFERENCIA  = GETDATE(),
       USUARIO_INTERNET_ID = :usuario_internet_id
 WHERE NOTA_FISCAL_EDI_ID = :nota_fiscal_edi_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ALT_NOTA_FISCAL_PA_EDI');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret,
       CASE
         WHEN r.RETORNO IS NULL
           THEN (SELECT dt.DOCTO_TRANSP_PAI_ID
                   FROM DOCTO_TRANSPORTE dt
                  WHERE dt.DOCTO_TRANSPORTE_ID = :docto_transporte_id)
       END AS docto_transp_pai_id,
       CAST(NULL AS INTEGER)  AS nota_fiscal_filha_id
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_ALT_NOTA_FISCAL_PA_EDI';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_ALT_NOTA_FISCAL_PA_EDI';

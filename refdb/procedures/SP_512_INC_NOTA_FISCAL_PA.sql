-- SP_512_INC_NOTA_FISCAL_PA
-- Parameters: docto_transporte_id, num_nota_fiscal, num_volumes, peso_carga, serie, sub_serie, tab_tipo_produto_id, val_averb_seguro, val_mercadoria, volume, tipo_mercadoria, usuario_internet_id, tipo_proposta_id, booking_id
-- Returns: retorno, Msg_Ret, nota_fiscal_id
-- Inserts an invoice under a recipient's transport document: number, series,
-- sub-series and product type (the two values the EDI takeover fills), kind
-- of goods, weight, cubic volume, number of packages, value of the goods and
-- insured value, with the user and the date. Texts are trimmed and a blank
-- text is stored as null. The invoice gets no NCM (its first goods item then
-- stands for it) and FLAG_CONFIRMA_VALOR 'S': the registration asks the user
-- to confirm a value of the goods that differs from the insured value before
-- it stores anything. STATUS_NF is left to SP_512_ATU_STATUS_NF_PA.
-- Answers retorno 0 and the new invoice's id.
-- Refuses with retorno 1, the message for the user and a null id: an unknown
-- (or null) document; a document with a CTAC issued, its own or that of any
-- document of a request it belongs to; an unknown product type; a missing
-- invoice number, unless the proposal type given is 95 or the proposal of the
-- booking given has product family 44 (goods shipped without an invoice); a
-- number, series or sub-series over 10 or a kind of goods over 60
-- characters; a negative number of packages, weight, volume, value of the
-- goods or insured value.
-- The refusal is decided before the insert and kept in RECUSA_PROCEDURE for
-- the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_INC_NOTA_FISCAL_PA', 1, v.MSG_RET
  FROM (SELECT CASE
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
INSERT INTO NOTA_FISCAL (DOCTO_TRANSPORTE_ID, NUM_NOTA_FISCAL, SERIE, SUB_SERIE, TIPO_MERCADORIA, TAB_TIPO_PRODUTO_ID, NCM_ID,
                         PESO_CARGA, VOLUME, NUM_VOLUMES, VAL_MERCADORIA, VAL_AVERB_SEGURO, FLAG_CONFIRMA_VALOR,
                         USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT dt.DOCTO_TRANSPORTE_ID, NULLIF(TRIM(:num_nota_fiscal), ''), NULLIF(TRIM(:serie), ''), NULLIF(TRIM(:sub_serie), ''),
       NULLIF(TRIM(:tipo_mercadoria), ''), :tab_tipo_produto_id, NULL,
       :peso_carga, :volume, :num_volumes, :val_mercadoria, :val_averb_seguro, 'S',
       :usuario_internet_id, GETDATE()
  FROM DOCTO_TRANSPORTE dt
 WHERE dt.DOCTO_TRANSPORTE_ID = :docto_transporte_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_INC_NOTA_FISCAL_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret,
       CASE
         WHEN r.RETORNO IS NULL
           THEN (SELECT MAX(nf.NOTA_FISCAL_ID)
                   FROM NOTA_FISCAL nf
                  WHERE nf.DOCTO_TRANSPORTE_ID = :docto_transporte_id)
       END AS nota_fiscal_id
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_INC_NOTA_FISCAL_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_INC_NOTA_FISCAL_PA';

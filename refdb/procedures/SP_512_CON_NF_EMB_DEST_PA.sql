-- SP_512_CON_NF_EMB_DEST_PA
-- Parameters: solicit_embarque_container_id, remetente_id, end_remetente_id, ie_remetente, destinatario_id, end_destinatario_id, ie_destinatario
-- Returns: nota_fiscal_id, num_nota_fiscal, serie, tipo_mercadoria, cod_ncm, peso_carga, volume, val_mercadoria, val_averb_seguro, num_volumes, docto_transporte_id, flag_confirma_valor, mtz_item_nf, mtz_item_nf_veic, ncm_id
-- Invoices of one shipper/recipient pair on a container shipment request,
-- one row per invoice ordered by invoice id, with the columns in the order of
-- the invoice matrix (the positions matter, not the names):
--   0 invoice id, 1 number, 2 series, 3 kind of goods, 4 NCM code as typed,
--   5 cargo weight, 6 volume, 7 value of the goods, 8 insured value,
--   9 number of packages, 10 recipient's transport document,
--   11 confirmation of differing values, 12 and 13 empty places that the
--   component fills with the item and vehicle lists, 14 NCM id (last).
-- The NCM of an invoice is its own, or else that of its first goods item.
-- The pair arguments narrow the list when not null (party ids through the
-- addresses, state registrations with blanks ignored) - all null lists every
-- invoice of the request. A null request gives no row.
SELECT nf.NOTA_FISCAL_ID       AS nota_fiscal_id,
       nf.NUM_NOTA_FISCAL      AS num_nota_fiscal,
       nf.SERIE                AS serie,
       nf.TIPO_MERCADORIA      AS tipo_mercadoria,
       n.COD_NCM               AS cod_ncm,
       nf.PESO_CARGA           AS peso_carga,
       nf.VOLUME               AS volume,
       nf.VAL_MERCADORIA       AS val_mercadoria,
       nf.VAL_AVERB_SEGURO     AS val_averb_seguro,
       nf.NUM_VOLUMES          AS num_volumes,
       nf.DOCTO_TRANSPORTE_ID  AS docto_transporte_id,
       nf.FLAG_CONFIRMA_VALOR  AS flag_confirma_valor,
       NULL                    AS mtz_item_nf,
       NULL                    AS mtz_item_nf_veic,
       n.NCM_ID                AS ncm_id
  FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
  JOIN DOCTO_TRANSPORTE dt ON dt.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID
  JOIN NOTA_FISCAL nf      ON nf.DOCTO_TRANSPORTE_ID = dt.DOCTO_TRANSPORTE_ID
  JOIN ENDERECO_PESSOA er  ON er.ENDERECO_PESSOA_ID = dt.END_REMETENTE_ID
  JOIN ENDERECO_PESSOA ed  ON ed.ENDERECO_PESSOA_ID = dt.END_DESTINATARIO_ID
  LEFT JOIN NCM n
         ON n.NCM_ID = COALESCE(nf.NCM_ID,
                                (SELECT i.NCM_ID
                                   FROM ITEM_NOTA_FISCAL i
                                  WHERE i.NOTA_FISCAL_ID = nf.NOTA_FISCAL_ID
                                    AND i.TIPO_ITEM = 'M'
                                    AND i.NCM_ID IS NOT NULL
                                  ORDER BY i.ITEM_NOTA_FISCAL_ID
                                  LIMIT 1))
 WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
   AND (:remetente_id IS NULL OR er.PESSOA_ID = :remetente_id)
   AND (:end_remetente_id IS NULL OR dt.END_REMETENTE_ID = :end_remetente_id)
   AND (COALESCE(TRIM(:ie_remetente), '') = ''
        OR REPLACE(COALESCE(dt.IE_REMETENTE, ''), ' ', '') = REPLACE(:ie_remetente, ' ', ''))
   AND (:destinatario_id IS NULL OR ed.PESSOA_ID = :destinatario_id)
   AND (:end_destinatario_id IS NULL OR dt.END_DESTINATARIO_ID = :end_destinatario_id)
   AND (COALESCE(TRIM(:ie_destinatario), '') = ''
        OR REPLACE(COALESCE(dt.IE_DESTINATARIO, ''), ' ', '') = REPLACE(:ie_destinatario, ' ', ''))
 ORDER BY nf.NOTA_FISCAL_ID;

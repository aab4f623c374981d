-- SP_512_CON_EMB_DEST_PA
-- Parameters: solicit_embarque_container_id, consignatario_id, end_consignatario_id, remetente_id, end_remetente_id, ie_remetente, destinatario_id, end_destinatario_id, ie_destinatario, agendamento_frac_id, flag_consulta
-- Returns: flag_redespachar, consignatario_id, end_consignatario_id, consig_nome, consig_indicativo_pf_pj, consig_cpf_cnpj, consig_endereco, consig_municipio, remetente_id, end_remetente_id, remet_pj_inscr_estadual, remet_nome, remet_indicativo_pf_pj, remet_cpf_cnpj, remet_endereco, remet_municipio, destinatario_id, end_destinatario_id, dest_pj_inscr_estadual, dest_nome, dest_indicativo_pf_pj, dest_cpf_cnpj, dest_endereco, dest_municipio, consig_uf, remet_uf, dest_uf, quant_nf, flag_ctac_emitido
-- Shipper/recipient pairs (remetente/destinatario) registered on the invoices
-- of a container shipment request, one row per pair, in the order the pairs
-- were first registered. When the request is null the pairs of the
-- fractional-cargo scheduling are answered instead - with both null there is
-- no row.
-- A pair is the shipper's address and state registration with the
-- recipient's address and state registration, as the transport documents
-- carry them. Re-dispatch flag and consignee come from the pair's most recent
-- transport document. cpf_cnpj columns hold the CPF of a natural person
-- ('PF') and the CNPJ otherwise - the *_pj_inscr_estadual columns hold the
-- state registration typed on the documents ('ISENTO' and the like for
-- natural persons).
-- Every other argument that is not null narrows the list: consignee and its
-- address, shipper and its address, recipient and its address (party ids are
-- matched through the addresses), state registrations (blanks ignored).
-- flag_consulta chooses by CTAC state of the pair: 'P' only pairs with no
-- CTAC issued yet (pending), 'E' only pairs with a CTAC issued on some of
-- their documents - null, blank or any other value lists every pair.
-- Extra columns: the UF of each party's municipality, the number of invoices
-- of the pair (quant_nf) and its CTAC state (flag_ctac_emitido 'S'/'N').
WITH DOCTOS AS (
    SELECT l.DOCTO_TRANSPORTE_ID
      FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
     WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
    UNION
    SELECT a.DOCTO_TRANSPORTE_ID
      FROM AGEND_FRAC_DOCTO_TRANSP a
     WHERE :solicit_embarque_container_id IS NULL
       AND a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
),
PARES AS (
    SELECT MIN(dt.DOCTO_TRANSPORTE_ID)  AS PRIMEIRO_DOCTO_ID,
           MAX(dt.DOCTO_TRANSPORTE_ID)  AS ULTIMO_DOCTO_ID,
           COUNT(nf.NOTA_FISCAL_ID)     AS QUANT_NF,
           MAX(dt.FLAG_CTAC_EMITIDO)    AS FLAG_CTAC_EMITIDO
      FROM DOCTOS d
      JOIN DOCTO_TRANSPORTE dt  ON dt.DOCTO_TRANSPORTE_ID = d.DOCTO_TRANSPORTE_ID
      JOIN ENDERECO_PESSOA er   ON er.ENDERECO_PESSOA_ID = dt.END_REMETENTE_ID
      JOIN ENDERECO_PESSOA ed   ON ed.ENDERECO_PESSOA_ID = dt.END_DESTINATARIO_ID
      LEFT JOIN NOTA_FISCAL nf  ON nf.DOCTO_TRANSPORTE_ID = dt.DOCTO_TRANSPORTE_ID
     WHERE (:consignatario_id IS NULL OR dt.CONSIGNATARIO_ID = :consignatario_id)
       AND (:end_consignatario_id IS NULL OR dt.END_CONSIGNATARIO_ID = :end_consignatario_id)
       AND (:remetente_id IS NULL OR er.PESSOA_ID = :remetente_id)
       AND (:end_remetente_id IS NULL OR dt.END_REMETENTE_ID = :end_remetente_id)
       AND (COALESCE(TRIM(:ie_remetente), '') = ''
            OR REPLACE(COALESCE(dt.IE_REMETENTE, ''), ' ', '') = REPLACE(:ie_remetente, ' ', ''))
       AND (:destinatario_id IS NULL OR ed.PESSOA_ID = :destinatario_id)
       AND (:end_destinatario_id IS NULL OR dt.END_DESTINATARIO_ID = :end_destinatario_id)
       AND (COALESCE(TRIM(:ie_destinatario), '') = ''
            OR REPLACE(COALESCE(dt.IE_DESTINATARIO, ''), ' ', '') = REPLACE(:ie_destinatario, ' ', ''))
     GROUP BY dt.END_REMETENTE_ID, COALESCE(dt.IE_REMETENTE, ''),
              dt.END_DESTINATARIO_ID, COALESCE(dt.IE_DESTINATARIO, '')
    HAVING UPPER(TRIM(COALESCE(:flag_consulta, ''))) NOT IN ('P', 'E')
        OR (UPPER(TRIM(:flag_consulta)) = 'P' AND MAX(dt.FLAG_CTAC_EMITIDO) = 'N')
        OR (UPPER(TRIM(:flag_consulta)) = 'E' AND MAX(dt.FLAG_CTAC_EMITIDO) = 'S')
)
SELECT dt.FLAG_REDESPACHAR                 AS flag_redespachar,
       dt.CONSIGNATARIO_ID                 AS consignatario_id,
       dt.END_CONSIGNATARIO_ID             AS end_consignatario_id,
       pc.NOME                             AS consig_nome,
       pc.INDICATIVO_PF_PJ                 AS consig_indicativo_pf_pj,
       CASE WHEN pc.INDICATIVO_PF_PJ = 'PF' THEN pc.PF_CPF ELSE pc.PJ_CGC END AS consig_cpf_cnpj,
       ec.ENDERECO                         AS consig_endereco,
       mc.NOME_MUNICIPIO                   AS consig_municipio,
       pr.PESSOA_ID                        AS remetente_id,
       dt.END_REMETENTE_ID                 AS end_remetente_id,
       COALESCE(dt.IE_REMETENTE, pr.PJ_INSCR_ESTADUAL) AS remet_pj_inscr_estadual,
       pr.NOME                             AS remet_nome,
       pr.INDICATIVO_PF_PJ                 AS remet_indicativo_pf_pj,
       CASE WHEN pr.INDICATIVO_PF_PJ = 'PF' THEN pr.PF_CPF ELSE pr.PJ_CGC END AS remet_cpf_cnpj,
       er.ENDERECO                         AS remet_endereco,
       mr.NOME_MUNICIPIO                   AS remet_municipio,
       pd.PESSOA_ID                        AS destinatario_id,
       dt.END_DESTINATARIO_ID              AS end_destinatario_id,
       COALESCE(dt.IE_DESTINATARIO, pd.PJ_INSCR_ESTADUAL) AS dest_pj_inscr_estadual,
       pd.NOME                             AS dest_nome,
       pd.INDICATIVO_PF_PJ                 AS dest_indicativo_pf_pj,
       CASE WHEN pd.INDICATIVO_PF_PJ = 'PF' THEN pd.PF_CPF ELSE pd.PJ_CGC END AS dest_cpf_cnpj,
       ed.ENDERECO                         AS dest_endereco,
       md.NOME_MUNICIPIO                   AS dest_municipio,
       mc.UF                               AS consig_uf,
       mr.UF                               AS remet_uf,
       md.UF                               AS dest_uf,
       p.QUANT_NF                          AS quant_nf,
       p.FLAG_CTAC_EMITIDO                 AS flag_ctac_emitido
  FROM PARES p
  JOIN DOCTO_TRANSPORTE dt      ON dt.DOCTO_TRANSPORTE_ID = p.ULTIMO_DOCTO_ID
  JOIN ENDERECO_PESSOA er       ON er.ENDERECO_PESSOA_ID = dt.END_REMETENTE_ID
  JOIN PESSOA pr                ON pr.PESSOA_ID = er.PESSOA_ID
  LEFT JOIN MUNICIPIO mr        ON mr.MUNICIPIO_ID = er.MUNICIPIO_ID
  JOIN ENDERECO_PESSOA ed       ON ed.ENDERECO_PESSOA_ID = dt.END_DESTINATARIO_ID
  JOIN PESSOA pd                ON pd.PESSOA_ID = ed.PESSOA_ID
  LEFT JOIN MUNICIPIO md        ON md.MUNICIPIO_ID = ed.MUNICIPIO_ID
  LEFT JOIN PESSOA pc           ON pc.PESSOA_ID = dt.CONSIGNATARIO_ID
  LEFT JOIN ENDERECO_PESSOA ec  ON ec.ENDERECO_PESSOA_ID = dt.END_CONSIGNATARIO_ID
  LEFT JOIN MUNICIPIO mc        ON mc.MUNICIPIO_ID = ec.MUNICIPIO_ID
 ORDER BY p.PRIMEIRO_DOCTO_ID;

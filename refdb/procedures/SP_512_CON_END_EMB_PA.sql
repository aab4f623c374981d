-- SP_512_CON_END_EMB_PA
-- Parameters: booking_id
-- Returns: nome, indicativo_pf_pj, pf_cpf, pf_rg, pj_cgc, pj_inscr_estadual, endereco, municipio, uf, ENDERECO_PESSOA_ID, PESSOA_ID, QUANT_NF_EDI
-- Shipper (embarcador) registered for a booking, to fill an invoice form in
-- advance: the booking's own shipper and address, or, when the booking names
-- none, the customer of its commercial proposal with the proposal's address.
-- When no address is named the party's first address is used.
-- QUANT_NF_EDI counts the shipper's EDI invoices still waiting to be taken
-- over. No row for an unknown booking.
SELECT p.NOME                  AS nome,
       p.INDICATIVO_PF_PJ      AS indicativo_pf_pj,
       p.PF_CPF                AS pf_cpf,
       p.PF_RG                 AS pf_rg,
       p.PJ_CGC                AS pj_cgc,
       p.PJ_INSCR_ESTADUAL     AS pj_inscr_estadual,
       ep.ENDERECO             AS endereco,
       m.NOME_MUNICIPIO        AS municipio,
       m.UF                    AS uf,
       ep.ENDERECO_PESSOA_ID   AS ENDERECO_PESSOA_ID,
       p.PESSOA_ID             AS PESSOA_ID,
       (SELECT COUNT(*)
          FROM NOTA_FISCAL_EDI e
         WHERE e.REMETENTE_ID = p.PESSOA_ID
           AND e.NOTA_FISCAL_ID IS NULL) AS QUANT_NF_EDI
  FROM BOOKING b
  JOIN PROPOSTA_COMERCIAL pc ON pc.PROPOSTA_COMERCIAL_ID = b.PROPOSTA_COMERCIAL_ID
  JOIN PESSOA p              ON p.PESSOA_ID = COALESCE(b.EMBARCADOR_ID, pc.CLIENTE_ID)
  LEFT JOIN ENDERECO_PESSOA ep
         ON ep.ENDERECO_PESSOA_ID =
            COALESCE(CASE WHEN b.EMBARCADOR_ID IS NULL THEN pc.END_CLIENTE_ID ELSE b.END_EMBARCADOR_ID END,
                     (SELECT MIN(e2.ENDERECO_PESSOA_ID)
                        FROM ENDERECO_PESSOA e2
                       WHERE e2.PESSOA_ID = p.PESSOA_ID))
  LEFT JOIN MUNICIPIO m      ON m.MUNICIPIO_ID = ep.MUNICIPIO_ID
 WHERE b.BOOKING_ID = :booking_id;

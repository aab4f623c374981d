-- SP_512_CONSISTE_NF_PA
-- Parameters: solicit_embarque_container_id, remetente_id, end_remetente_id, destinatario_id, end_destinatario_id, ie_remetente, ie_destinatario, lista_num_nf, lista_nf_id
-- Returns: retorno, Msg_Ret
-- Checks the invoice numbers of a submission against the containers of the
-- shipper: an invoice number that the same shipper already registered on
-- another shipment request (another container) is refused. The invoices of the
-- given request itself are not looked at - repeats within the container are
-- the business of the registration - and neither are those of fractional-cargo
-- schedulings, which travel in no container of the shipper. With a null request
-- every request counts as another one.
-- lista_num_nf: the submission's invoice numbers, comma-separated without
-- blanks (null or empty: nothing to check); numbers are compared exactly,
-- surrounding blanks aside. lista_nf_id: the ids of the submission's invoices
-- already stored, comma-separated - those invoices are the submission's own and
-- never count against it.
-- The shipper is the party remetente_id, or, when that is null, the owner of the
-- address end_remetente_id; the invoice numbering is the shipper's, so
-- destinatario_id, end_destinatario_id, ie_remetente and ie_destinatario are
-- accepted for the caller and not used.
-- retorno 1 with the message for the user, naming the first number of the list
-- found in another container; retorno 0 and a null message otherwise. Always
-- answers one row.
WITH RECURSIVE LETRAS (POSICAO, ATUAL, RESTO, NUMERO) AS (
    SELECT 0, CAST('' AS TEXT), CAST(COALESCE(:lista_num_nf, '') || ',' AS TEXT), CAST(NULL AS TEXT)
    UNION ALL
    SELECT c.POSICAO + 1,
           CASE WHEN SUBSTR(c.RESTO, 1, 1) = ',' THEN '' ELSE c.ATUAL || SUBSTR(c.RESTO, 1, 1) END,
           SUBSTR(c.RESTO, 2),
           CASE WHEN SUBSTR(c.RESTO, 1, 1) = ',' THEN c.ATUAL END
      FROM LETRAS c
     WHERE c.RESTO <> ''
),
NUMEROS AS (
    SELECT c.POSICAO, TRIM(c.NUMERO) AS NUMERO
      FROM LETRAS c
     WHERE TRIM(c.NUMERO) <> ''
),
EM_OUTRO_CONTAINER AS (
    SELECT n.POSICAO, n.NUMERO
      FROM NUMEROS n
      JOIN NOTA_FISCAL nf                     ON TRIM(nf.NUM_NOTA_FISCAL) = n.NUMERO
      JOIN DOCTO_TRANSPORTE dt                ON dt.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID
      JOIN ENDERECO_PESSOA er                 ON er.ENDERECO_PESSOA_ID = dt.END_REMETENTE_ID
      JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l   ON l.DOCTO_TRANSPORTE_ID = dt.DOCTO_TRANSPORTE_ID
     WHERE er.PESSOA_ID = COALESCE(:remetente_id, (SELECT e.PESSOA_ID
                                                     FROM ENDERECO_PESSOA e
                                                    WHERE e.ENDERECO_PESSOA_ID = :end_remetente_id))
       AND (:solicit_embarque_container_id IS NULL
            OR l.SOLICIT_EMBARQUE_CONTAINER_ID <> :solicit_embarque_container_id)
       AND ',' || REPLACE(COALESCE(:lista_nf_id, ''), ' ', '') || ',' NOT LIKE '%,' || CAST(nf.NOTA_FISCAL_ID AS VARCHAR(20)) || ',%'
)
SELECT CASE WHEN q.NUMERO IS NULL THEN 0 ELSE 1 END AS retorno,
       CASE
         WHEN q.NUMERO IS NULL THEN NULL
         ELSE 'A Nota Fiscal ' || q.NUMERO || ' já está cadastrada para este Embarcador em outro container.'
       END                                          AS Msg_Ret
  FROM (SELECT (SELECT o.NUMERO
                  FROM EM_OUTRO_CONTAINER o
                 ORDER BY o.POSICAO
                 LIMIT 1) AS NUMERO) q;
